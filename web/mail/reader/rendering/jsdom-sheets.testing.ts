import { vi } from 'vitest';

// jsdom parses style sheets only in its live document and cannot construct one: its own
// parser (which fetches nothing) stands in for the engine's constructed sheet.
class LiveDocumentSheet {
  private sheet: CSSStyleSheet | null = null;
  replaceSync(text: string): void {
    const style = document.createElement('style');
    style.textContent = text;
    document.head.append(style);
    this.sheet = style.sheet;
    style.remove();
  }
  get cssRules(): CSSRuleList {
    return this.sheet!.cssRules;
  }
  deleteRule(index: number): void {
    this.sheet!.deleteRule(index);
  }
}
vi.stubGlobal('CSSStyleSheet', LiveDocumentSheet);
