// The builder page: a board edits its intro's content, watches the intro run with it, and
// downloads what `korvel-intro make` writes. The page keeps the content as plain fields; the
// builder module (the native content code in wasm) writes the content file from them, reads and
// checks it and gives the files, and a fresh instance of the intro page's own module runs it.
// Opened with #manual the preview runs no clock: window.builder steps it.
//
// The scripts before this one each set up one part (module.js, state.js, preview.js,
// controls.js, glyph_editor.js, end_screen.js, downloads.js); this one starts them, sharing
// `page` between them.
'use strict';

(async () => {
  const base64_bytes = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  async function gunzip(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  const [builder_module, intro_module] =
      await Promise.all([KORVEL_BUILDER_WASM, KORVEL_INTRO_WASM].map(
          async (text) => WebAssembly.compile(await gunzip(base64_bytes(text)))));

  const manual = location.hash === '#manual';
  const characters = Array.from(KORVEL_CODE_PAGE_437);  // what each CP437 code shows
  const checker = builder_instance(builder_module);
  const faithful = builder_faithful(checker, characters);
  const timings = {restart_ms: [], downloads: {}};
  const page = {
    $: (id) => document.getElementById(id),
    builder_module,
    checker,
    faithful,
    timings,
    has_gif: WebAssembly.Module.exports(builder_module).some((e) => e.name === 'builder_gif'),
    preview: builder_preview(intro_module, characters, timings, manual),
    ...builder_state(faithful, characters),
  };
  builder_controls(page);
  builder_glyph_editor(page);
  builder_end_screen(page);
  builder_downloads(page);

  // The preview's buttons and Esc.
  page.$('end-button').addEventListener('click', page.guard(page.preview.press_esc));
  page.$('restart-button').addEventListener('click', page.guard(page.restart));
  document.addEventListener('keydown', page.guard((event) => {
    if (event.key === 'Escape' && !event.repeat) page.preview.press_esc();
  }));
  // Whatever escapes a handler all the same fails the page as a fault does, rather than leave it
  // saying good over content it no longer has.
  window.addEventListener('error', (event) => page.fail(event.error ?? event.message));
  window.addEventListener('unhandledrejection', (event) => page.fail(event.reason));

  page.show_state();
  page.size_glyph_cells();
  page.show_counts();
  page.apply();
  if (!manual) page.preview.run_clock();

  window.builder = {
    manual,
    // The content file the module writes from what is on the page now.
    toml: () => page.checker.toml(page.fields()),
    flush: page.flush,
    get good() { return page.answer.good; },
    get message() { return page.answer.message; },
    get has_gif() { return page.has_gif; },
    // The preview, as the intro page's korvel is under #manual.
    preview: page.preview.manual,
    timings,
  };
})().catch((error) => {
  document.body.textContent = `The builder could not start: ${error.message}`;
  throw error;
});
