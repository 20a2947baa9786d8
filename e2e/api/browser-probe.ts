// Bundled into a test page so suites can drive the mail API service inside a real engine.
import { MailApiService } from '@/api/mail-api-service';

(window as unknown as { VelmoraApiProbe: unknown }).VelmoraApiProbe = { MailApiService };
