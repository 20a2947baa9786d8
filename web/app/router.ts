// The page's one router, in HTML5 history mode at the site root.
import { createWebHistory } from 'vue-router';
import { createAppRouter } from './routes';

export const router = createAppRouter(createWebHistory());
