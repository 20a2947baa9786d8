// Confidential sends: recipients get a link to the message, which expires and may need a passcode.

export interface ConfidentialOptions {
  expiryDays: number;
  passcodeEnabled: boolean;
  passcode: string;
}

export const CONFIDENTIAL_EXPIRY_CHOICES: readonly { days: number; label: string }[] = [
  { days: 1, label: '1 day' },
  { days: 7, label: '1 week' },
  { days: 30, label: '1 month' },
  { days: 90, label: '3 months' },
  { days: 1825, label: '5 years' },
];

export function defaultConfidentialOptions(): ConfidentialOptions {
  return { expiryDays: 7, passcodeEnabled: false, passcode: '' };
}

/** The banner text while confidential mode is on. */
export function confidentialBanner(options: ConfidentialOptions): string {
  const days = `${options.expiryDays} day${options.expiryDays === 1 ? '' : 's'}`;
  return `Confidential mode on. Expires in ${days}${options.passcodeEnabled ? ' · passcode required' : ''}`;
}
