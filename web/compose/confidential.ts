// Confidential sends: recipients get a link to the message, which expires and may need a passcode.
import { composeText } from './texts';

export interface ConfidentialOptions {
  expiryDays: number;
  passcodeEnabled: boolean;
  passcode: string;
}

/** The expiry choices, each with the catalogue key of its label; the service accepts each of them. */
export const CONFIDENTIAL_EXPIRY_CHOICES: readonly { days: number; labelKey: string }[] = [
  { days: 1, labelKey: 'compose.confidential.oneDay' },
  { days: 7, labelKey: 'compose.confidential.oneWeek' },
  { days: 30, labelKey: 'compose.confidential.oneMonth' },
  { days: 90, labelKey: 'compose.confidential.threeMonths' },
  { days: 1825, labelKey: 'compose.confidential.fiveYears' },
];

export function defaultConfidentialOptions(): ConfidentialOptions {
  return { expiryDays: 7, passcodeEnabled: false, passcode: '' };
}

/** The banner text while confidential mode is on. */
export function confidentialBanner(options: ConfidentialOptions): string {
  const days = options.expiryDays === 1 ? composeText('compose.confidential.day') : composeText('compose.confidential.days', { count: options.expiryDays });
  return composeText(options.passcodeEnabled ? 'compose.confidential.bannerPasscode' : 'compose.confidential.banner', { days });
}
