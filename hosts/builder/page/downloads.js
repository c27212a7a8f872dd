// The downloads, each made in the page as a Blob behind a link: the module's pieces, intro.toml
// as the very text the module read, the end screen file, NAME.ZIP stamped with the time it is
// downloaded, and the GIF of one pass from a fresh instance of the module. Every button waits,
// with the module's reason, for good content.
'use strict';

function builder_downloads(page) {
  const {$} = page;
  const latin1 = (bytes) => String.fromCharCode(...bytes);
  const buttons = {
    com: $('get-com'),
    html: $('get-html'),
    diz: $('get-diz'),
    zip: $('get-zip'),
    toml: $('get-toml'),
    end: $('get-end'),
    gif: $('get-gif'),
  };

  page.show_downloads = () => {
    const answer = page.answer;
    const name = answer.good ? latin1(answer.pieces[3]) : page.state.name;
    const not_here = 'not available in this build of the builder';
    const reasons = [];
    const set = (key, label, why) => {
      const button = buttons[key];
      button.textContent = label;
      button.disabled = why !== null;
      if (why !== null)
        button.title = why;
      else
        button.removeAttribute('title');
      if (why !== null && answer.good) reasons.push(`${label}: ${why}`);
    };
    const invalid = answer.good ? null : `the content has a fault: ${answer.message}`;
    set('com', `${name}.COM`, invalid ?? (answer.pieces[5].length ? null : not_here));
    set('html', `${name}.html`, invalid ?? (answer.pieces[6].length ? null : not_here));
    set('diz', 'FILE_ID.DIZ', invalid);
    set('zip', `${name}.ZIP`, invalid ?? (answer.pieces[5].length ? null : not_here));
    set('toml', 'intro.toml', invalid);
    set('end', answer.end ? answer.end[0] : 'end screen file',
        invalid ?? (answer.end ? null : 'the intro\'s own end screen needs no file'));
    set('gif', `${name}.gif`, invalid ?? (page.has_gif ? null : not_here));
    $('why-not').textContent =
        answer.good ? reasons.join('; ') : `Downloads wait for good content: ${answer.message}`;
  };

  function save(name, bytes, type = 'application/octet-stream') {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type}));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // A GIF from a module of its own, as the GIF writer keeps its state in the instance; given the
  // very text the check read.
  function make_gif(answer) {
    const maker = builder_instance(page.builder_module);
    const toml = new TextEncoder().encode(answer.toml);
    if (!maker.check_toml(toml, answer.end ? [answer.end] : [])) {
      throw new Error(new TextDecoder().decode(maker.piece(0)));
    }
    maker.m.builder_gif();
    const gif = maker.piece(7);
    if (!gif.length) throw new Error('the module made no GIF');
    return gif;
  }

  // NAME.ZIP of the very content the answer is of, its entries stamped with the browser's clock
  // now, as DOS keeps a time: local, without its zone.
  function make_zip(answer) {
    const checker = page.checker;
    const toml = new TextEncoder().encode(answer.toml);
    const now = new Date();
    const local_seconds = Math.floor(now.getTime() / 1000) - now.getTimezoneOffset() * 60;
    if (!checker.check_toml(toml, answer.end ? [answer.end] : []) ||
        checker.m.builder_zip(local_seconds) !== 1) {
      throw new Error(new TextDecoder().decode(checker.piece(0)));
    }
    return checker.piece(8);
  }

  function make(key) {
    const answer = page.answer;
    const name = latin1(answer.pieces[3]);
    switch (key) {
      case 'com':
        return [`${name}.COM`, answer.pieces[5]];
      case 'html':
        return [`${name}.html`, answer.pieces[6], 'text/html'];
      case 'diz':
        return ['FILE_ID.DIZ', answer.pieces[2], 'text/plain'];
      case 'zip':
        return [`${name}.ZIP`, make_zip(answer), 'application/zip'];
      case 'toml':
        return ['intro.toml', new TextEncoder().encode(answer.toml), 'text/plain'];
      case 'end':
        return [answer.end[0], answer.end[1]];
      case 'gif':
        return [`${name}.gif`, make_gif(answer), 'image/gif'];
    }
    throw new Error(`no file ${key}`);
  }

  for (const [key, button] of Object.entries(buttons)) {
    button.addEventListener('click', () => {
      page.flush();
      if (button.disabled || !page.answer.good) return;
      const began = performance.now();
      try {
        const [name, bytes, type] = make(key);
        save(name, bytes, type);
        page.timings.downloads[name] = performance.now() - began;
      } catch (error) {
        $('why-not').textContent = `${button.textContent} could not be made: ${error.message}`;
      }
    });
  }
}
