// The web client's entry, loaded first by the host page.
import { createApp } from 'vue';
import { i18n } from '@/i18n';
import App from './App.vue';
import { applyDesktopLayout } from './layout';
import { getPlatform } from './platform';
import { router } from './router';
import { initTheme } from './theme';
import { loadWebFont } from './web-font';
import { startWebUpdates } from './web-update';
import './styles/main.css';

applyDesktopLayout();
initTheme();
loadWebFont();

document.documentElement.dataset.platform = getPlatform();

createApp(App).use(router).use(i18n).mount('#app');

void startWebUpdates();
