// @vitest-environment jsdom
// DOMPurify needs a standards DOM; happy-dom lets markup through unsanitised.
import { afterEach, describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import MailHtmlBody from './MailHtmlBody.vue';
import { hasOwnColors } from './theme';

afterEach(() => document.documentElement.classList.remove('dark'));

const shadowOf = (wrapper: ReturnType<typeof mount>) => wrapper.get('.mail-html-body').element.shadowRoot!;
const themeOf = (wrapper: ReturnType<typeof mount>) => shadowOf(wrapper).querySelector('style')!.textContent!;

describe('hasOwnColors', () => {
  it.each([
    ['<table bgcolor="#fff">', true],
    ['<td BGCOLOR = red>', true],
    ['<p style="background: red">', true],
    ['<p style="Background-Color :#000">', true],
    ['<p style="color:#333">', true],
    ['<p style="border-color:#333">', false],
    ['<p style="background-image:url(a.png)">', false],
    ['<p>the colour: blue</p>', false],
  ])('%s → %s', (html, own) => {
    expect(hasOwnColors(html)).toBe(own);
  });
});

describe('MailHtmlBody', () => {
  it('draws into one open shadow root and emits the container after each drawing', async () => {
    const wrapper = mount(MailHtmlBody, { props: { html: '<p>Hello</p>' } });
    const shadow = shadowOf(wrapper);
    expect(shadow.mode).toBe('open');
    expect(Array.from(shadow.children).map((c) => c.localName)).toEqual(['style', 'div']);
    expect(shadow.querySelector('.mail-body')!.innerHTML).toBe('<p>Hello</p>');

    await wrapper.setProps({ html: '<p>Bye</p>' });
    expect(shadowOf(wrapper)).toBe(shadow);
    const rendered = wrapper.emitted('rendered')!;
    expect(rendered).toHaveLength(2);
    expect((rendered[1][0] as HTMLElement).innerHTML).toBe('<p>Bye</p>');
    wrapper.unmount();
    expect(shadow.childNodes).toHaveLength(0);
  });

  it('loads remote images only after they are allowed, from the unchanged html', async () => {
    const wrapper = mount(MailHtmlBody, { props: { html: '<img src="https://t.test/a.png">' } });
    expect(shadowOf(wrapper).querySelector('img')!.getAttribute('data-blocked-src')).toBe('https://t.test/a.png');
    await wrapper.setProps({ loadImages: true });
    expect(shadowOf(wrapper).querySelector('img')!.getAttribute('src')).toBe('https://t.test/a.png');
  });

  it.each([
    { dark: false, html: '<table bgcolor="#fff"><tr><td>x</td></tr></table>', text: '#374151', background: '#ffffff', inverted: false },
    { dark: true, html: '<table bgcolor="#fff"><tr><td>x</td></tr></table>', text: '#374151', background: '#dbdfe7', inverted: true },
    { dark: true, html: '<div style="background-image:url(a.png)">x</div>', text: '#dfe4ec', background: '#191d26', inverted: false },
  ])('themes dark=$dark $html', ({ dark, html, text, background, inverted }) => {
    const css = themeOf(mount(MailHtmlBody, { props: { html, dark } }));
    expect(css).toContain(`color:${text};background:${background};`);
    expect(css.includes('invert(1) hue-rotate(180deg)')).toBe(inverted);
    expect(css).toContain(':host{display:block;contain:layout paint style;overflow:hidden;}');
  });

  it('follows the root element\'s "dark" class when no theme is given', async () => {
    const wrapper = mount(MailHtmlBody, { props: { html: '<p>x</p>' }, attachTo: document.body });
    expect(themeOf(wrapper)).toContain('background:#ffffff');
    document.documentElement.classList.add('dark');
    await new Promise((resolve) => setTimeout(resolve, 0));
    await nextTick();
    expect(themeOf(wrapper)).toContain('background:#191d26');
    wrapper.unmount();
  });
});
