// The end screen: the intro's own, a file (.ans or .txt from the file picker or dropped on the
// page) or text typed into an 80 x 25 box; the tune, a .rad from its own picker or dropped; and
// a dropped or picked .toml, which the module reads and which, when good, sets the whole content.
'use strict';

function builder_end_screen(page) {
  const {$, state} = page;

  const end_kind = (kind) => {
    state.end.kind = kind;
    for (const radio of document.querySelectorAll('input[name=end-kind]')) {
      radio.checked = radio.value === kind;
    }
  };
  for (const radio of document.querySelectorAll('input[name=end-kind]')) {
    radio.addEventListener('change', page.guard(() => {
      end_kind(radio.value);
      page.edited();
    }));
  }
  $('end-grid').value = state.end.typed;
  $('end-grid').addEventListener('input', page.guard((event) => {
    state.end.typed = event.target.value;
    end_kind('typed');
    page.edited();
  }));

  const read_file = (file) => file.arrayBuffer().then((buffer) => new Uint8Array(buffer));

  // The tune, under the name a loaded content file gave it, else its own; the module's reader
  // says what is wrong with one it refuses.
  function show_music() {
    const music = state.music;
    let said = 'No music: the intro is silent.';
    if (music && music.bytes === null) {
      said = `${page.content_name ?? 'The content'} names the tune '${music.file_name}': load it`;
    } else if (music) {
      said = `${music.file_name}, ${music.bytes.length} bytes`;
    }
    $('music-state').textContent = said;
  }
  page.show_music = show_music;
  function take_tune(name, bytes) {
    const asked = state.music !== null && state.music.bytes === null;
    state.music = {file_name: asked ? state.music.file_name : name, bytes};
    show_music();
    return asked;
  }
  $('music-file').addEventListener('change', page.guard(async (event) => {
    if (!event.target.files.length) return;
    const file = event.target.files[0];
    const loaded = take_tune(file.name, await read_file(file));
    page.edited({loaded});
  }));
  $('music-remove').addEventListener('click', page.guard(() => {
    state.music = null;
    show_music();
    page.edited();
  }));

  async function load_file(file) {
    const bytes = await read_file(file);
    const lower = file.name.toLowerCase();
    // The content file's own end screen, or a .toml loaded whole, leaves the content the file's.
    let loaded = !$('need-file').hidden;
    if (lower.endsWith('.toml')) {
      loaded = true;
      let taken;
      try {
        taken = load_toml(bytes, file.name);
      } catch (error) {
        $('end-file-state').textContent = `${file.name} could not be read: ${error.message}`;
        throw error;
      }
      if (!taken) return;
    } else if (lower.endsWith('.rad')) {
      loaded = take_tune(file.name, bytes) || loaded;
    } else if (lower.endsWith('.ans') || lower.endsWith('.txt')) {
      // A file a content file asked for takes the name it asked for.
      if ($('need-file').hidden) state.end.file_name = file.name;
      state.end.file_bytes = bytes;
      end_kind('file');
      $('end-file-state').textContent = `${state.end.file_name}, ${bytes.length} bytes`;
      $('need-file').hidden = true;
    } else {
      $('end-file-state').textContent = `${file.name}: not an .ans, .txt, .rad or .toml file`;
      return;
    }
    page.edited({loaded});
  }
  $('end-file').addEventListener('change', page.guard((event) => {
    if (event.target.files.length) return load_file(event.target.files[0]);
  }));
  $('needed-file').addEventListener('change', page.guard(async (event) => {
    if (!event.target.files.length) return;
    state.end.file_bytes = await read_file(event.target.files[0]);
    $('need-file').hidden = true;
    $('end-file-state').textContent =
        `${state.end.file_name}, ${state.end.file_bytes.length} bytes`;
    page.edited({loaded: true});
  }));
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', page.guard((event) => {
    event.preventDefault();
    if (event.dataTransfer.files.length) return load_file(event.dataTransfer.files[0]);
  }));

  // A content file, read by the module as korvel-intro reads it. Refused, its line is shown and
  // the content on the page stays as it was, but the page fails as a fault does: the downloads
  // wait until the content is checked good again, so that none is taken for the file's. Good, it
  // replaces the whole content. False when refused.
  function load_toml(bytes, file_name) {
    const read = page.checker.read_content(file_name, bytes);
    if (read.refusal !== undefined) {
      $('end-file-state').textContent = read.refusal;
      page.fail(read.refusal);
      return false;
    }
    const end_screen = page.take(read.entries);
    page.start_at = 1;  // a new text is watched from its start
    $('end-file-state').textContent = `${file_name} loaded`;
    page.content_name = file_name;
    $('need-file').hidden = true;
    if (end_screen !== null) {
      state.end.file_name = end_screen;
      end_kind('file');
      // The file it names is asked for by name, as a browser cannot read beside the content file.
      $('needed-label').textContent = `${file_name} names the end screen '${end_screen}': load it`;
      $('need-file').hidden = false;
      state.end.file_bytes = null;
    } else {
      end_kind('own');
    }
    show_music();
    page.show_state();
    return true;
  }
}
