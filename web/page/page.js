// The page around the browser build of TORVANE: one run of the program at a
// time on the two canvases, the files it reads written into its in-memory
// file system first, and every file it writes there offered for download.
// Nothing leaves the tab.
'use strict';

(function () {
  const workFolder = '/home/web_user';
  const $ = (id) => document.getElementById(id);

  const page = {
    chosen: null,           // Map path -> Uint8Array given by the user; null: the example
    reference: new Map(),   // path -> Uint8Array of the reference's files, written beside them
    outputs: new Map(),     // path -> {key, bytes, url, item}
    run: null,              // the current run
    firstChartMs: null,     // ms from the page's start to the first chart
    exitCode: null,         // of the last run that ended
    runs: 0,
    marks: { script: performance.now() },  // ms from the page's start, for the benchmark
  };
  window.torvanePage = page;

  // ---- the picture: the largest area of its shape in the stage ----

  function fit() {
    const stage = $('stage');
    const picture = $('picture');
    const w = stage.clientWidth, h = stage.clientHeight;
    const scale = Math.max(0.25, Math.min(w / 640, h / 400));
    const pw = Math.floor(640 * scale), ph = Math.floor(400 * scale);
    picture.style.width = pw + 'px';
    picture.style.height = ph + 'px';
    picture.style.left = Math.floor((w - pw) / 2) + 'px';
    picture.style.top = Math.floor((h - ph) / 2) + 'px';
  }
  new ResizeObserver(fit).observe($('stage'));
  document.addEventListener('fullscreenchange', fit);

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('stage').requestFullscreen().catch(() => {});
  }

  // ---- messages ----

  function log(text) {
    const pre = $('log');
    pre.textContent += text + '\n';
    if (pre.textContent.length > 20000) pre.textContent = pre.textContent.slice(-15000);
  }
  function status(text) { $('status').textContent = text; }

  // ---- the files written ----

  function fileKey(stat) { return stat.mtime.getTime() + ':' + stat.size; }

  // path (below the working folder) -> stat key of every file there. A
  // name with a leading dot is no user's file (no DOS name has one): the
  // cache of imported texts, a temporary.
  function listFiles(FS, folder, prefix, into) {
    let names;
    try { names = FS.readdir(folder); } catch (e) { return into; }
    for (const name of names) {
      if (name.startsWith('.')) continue;
      const path = folder + '/' + name;
      let stat;
      try { stat = FS.stat(path); } catch (e) { continue; }
      if (FS.isDir(stat.mode)) listFiles(FS, path, prefix + name + '/', into);
      else if (FS.isFile(stat.mode)) into.set(prefix + name, fileKey(stat));
    }
    return into;
  }

  function showOutput(path, bytes) {
    let entry = page.outputs.get(path);
    if (!entry) {
      const list = $('outputs');
      const none = list.querySelector('.none');
      if (none) none.remove();
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.download = path.split('/').pop();
      item.appendChild(link);
      const size = document.createElement('span');
      item.appendChild(size);
      list.appendChild(item);
      entry = { item, link, size };
      page.outputs.set(path, entry);
    }
    if (entry.url) URL.revokeObjectURL(entry.url);
    entry.bytes = bytes;
    entry.url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    entry.link.href = entry.url;
    entry.link.textContent = path;
    entry.size.textContent = ' (' + bytes.length + ' bytes)';
    if (/(^|\/)printer\.prn$/i.test(path)) showPrintedPages(bytes);
  }

  // Files new in the working folder, or changed since the run began.
  function scanOutputs(run) {
    const FS = run.module.FS;
    if (!FS || !run.baseline) return;
    const now = listFiles(FS, workFolder, '', new Map());
    for (const [path, key] of now) {
      if (run.baseline.get(path) === key || run.seen.get(path) === key) continue;
      run.seen.set(path, key);
      let bytes;
      try { bytes = FS.readFile(workFolder + '/' + path); } catch (e) { continue; }
      showOutput(path, bytes);
    }
  }

  // ---- the printed pages, drawn by the program started as prn2png ----

  let pagesTimer = null;
  function showPrintedPages(bytes) {
    clearTimeout(pagesTimer);
    // once the printer has been quiet for a moment
    pagesTimer = setTimeout(() => {
      const converter = {
        thisProgram: 'prn2png',
        arguments: ['/printer.prn', '/page'],
        print: log,
        printErr: log,
        stdin: () => null,
        instantiateWasm: (imports, receive) => {
          compile().then((code) => WebAssembly.instantiate(code, imports).then((instance) => receive(instance, code)))
            .catch((e) => log('pages: ' + e));
          return {};
        },
        onRuntimeInitialized: () => converter.FS.writeFile('/printer.prn', bytes),
        onExit: () => showPages(converter.FS),
      };
      createTorvane(converter);
    }, 500);
  }

  function showPages(FS) {
    const pages = $('pages');
    for (const old of pages.querySelectorAll('a')) URL.revokeObjectURL(old.href);
    pages.textContent = '';
    for (let n = 1; ; ++n) {
      let png;
      try { png = FS.readFile('/page-' + n + '.png'); } catch (e) { break; }
      // each page whole in a tab of its own when clicked
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
      link.target = '_blank';
      const img = document.createElement('img');
      img.alt = 'printed page ' + n;
      img.src = link.href;
      link.appendChild(img);
      pages.appendChild(link);
    }
  }

  // ---- runs ----

  let compiled = null;  // the program's code, compiled once for every run
  function compile() {
    if (!compiled) {
      const response = fetch('torvane.wasm', { credentials: 'same-origin' });
      compiled = WebAssembly.compileStreaming
        ? WebAssembly.compileStreaming(response).catch(() => response.then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)))
        : response.then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
    }
    return compiled;
  }

  function options() {
    const args = [];
    for (const flag of ['M', 'C', 'O', 'F']) if ($('opt-' + flag).checked) args.push('-' + flag);
    const image = $('opt-I').value.trim();
    if (image) args.push('-I' + image);
    const mode = $('macro-mode').value, macro = $('macro-file').value.trim();
    if (mode && macro) args.push(mode + macro);
    const palette = $('opt-palette').value;
    if (palette !== 'classic') args.push('--palette', palette);
    const reference = $('ref').value;
    if (reference) args.push('--ref', reference);
    if (reference && $('opt-ref-title').checked) args.push('--ref-match', 'title');
    return args;
  }

  // Fresh canvases: the last run's listeners stay with the old ones.
  function freshCanvases() {
    for (const id of ['screen', 'pointer']) {
      const old = $(id);
      const canvas = old.cloneNode(false);
      old.replaceWith(canvas);
    }
  }

  function writeInputs(FS) {
    FS.mkdirTree(workFolder);
    if (!page.chosen) {
      for (const name of FS.readdir('/examples'))
        if (name !== '.' && name !== '..') FS.writeFile(workFolder + '/' + name, FS.readFile('/examples/' + name));
    }
    for (const [path, bytes] of [...(page.chosen || []), ...page.reference]) {
      const slash = path.lastIndexOf('/');
      if (slash > 0) FS.mkdirTree(workFolder + '/' + path.slice(0, slash));
      FS.writeFile(workFolder + '/' + path, bytes);
    }
    FS.chdir(workFolder);
    // the program finds its help file beside itself
    FS.symlink('/torvane/torvane', '/proc/self/exe');
  }

  function startRun() {
    const config = $('config').value || 'FURNACE.CFG';
    const args = [config].concat(options());
    if (page.runs++ > 0) freshCanvases();
    const run = { ended: false, baseline: null, seen: new Map(), onEnded: null };
    // the messages are this run's: a stopped run's last words are not shown
    $('log').textContent = '';
    const runLog = (text) => { if (page.run === run) log(text); };
    const module = {
      arguments: args,
      torvaneScreen: $('screen'),
      torvanePointer: $('pointer'),
      torvaneToggleFullScreen: toggleFullScreen,
      torvaneFirstChart: (ms) => {
        if (page.firstChartMs === null) page.firstChartMs = ms;
        if (page.run === run) status('Running ' + args.join(' '));
      },
      print: runLog,
      printErr: runLog,
      stdin: () => null,
      instantiateWasm: (imports, receive) => {
        compile().then((code) => WebAssembly.instantiate(code, imports).then((instance) => receive(instance, code)))
          .catch((e) => { log('cannot start: ' + e); status('The program could not be started.'); });
        return {};
      },
      onRuntimeInitialized: () => {
        page.marks.runtime = performance.now();
        writeInputs(module.FS);
        run.baseline = listFiles(module.FS, workFolder, '', new Map());
      },
      onExit: (code) => ended(run, code),
      onAbort: (what) => { runLog('aborted: ' + what); ended(run, null); },
    };
    run.module = module;
    page.run = run;
    page.exitCode = null;
    status('Starting ' + args.join(' '));
    createTorvane(module);
    $('screen').focus();
  }

  function ended(run, code) {
    if (run.ended) return;
    run.ended = true;
    scanOutputs(run);
    if (page.run === run) {
      page.exitCode = code;
      status(code === null ? 'The program stopped.' : 'The program ended (exit code ' + code + '). Run starts it again.');
    }
    if (run.onEnded) run.onEnded();
  }

  // Ends the current run as closing its window does, then calls then.
  function stopRun(then) {
    const run = page.run;
    if (!run || run.ended) { then(); return; }
    run.onEnded = then;
    if (run.module._torvaneClose) run.module._torvaneClose();
    setTimeout(() => {
      if (run.ended) return;
      run.module.torvaneStopped = true;  // it does not come back
      ended(run, null);
    }, 3000);
  }

  function restart() { stopRun(startRun); }

  setInterval(() => { if (page.run && !page.run.ended) scanOutputs(page.run); }, 250);

  // ---- files given by the user ----

  // The registry's reader of a name (readers.js): the first that takes it,
  // else the configuration's, the last.
  const readers = window.torvaneReaders || [];
  function readerOf(path) {
    const name = path.toLowerCase();
    return readers.find((r) => r.endings.some((end) => name.endsWith(end))) || readers[readers.length - 1];
  }
  const leftOut = window.torvaneLeftOut || [];
  // First the configurations, then the files a reader converts (and those
  // of a format this page does not read, which the program refuses saying
  // what it reads), then the rest (data files, which are opened through a
  // configuration).
  function openingRank(path) {
    const name = path.toLowerCase();
    if (leftOut.some((f) => f.endings.some((end) => name.endsWith(end)))) return 1;
    const reader = readerOf(path);
    if (!reader) return 2;
    if (reader.converts) return 1;
    return reader.endings.some((end) => path.toLowerCase().endsWith(end)) ? 0 : 2;
  }

  // The select's options: the paths as the readers open them, after those
  // it keeps (none for the reference).
  function offer(select, files, keep) {
    while (select.options.length > keep) select.remove(keep);
    const paths = [...files.keys()].sort();
    const ranked = [0, 1, 2].flatMap((rank) => paths.filter((p) => openingRank(p) === rank));
    for (const path of ranked) {
      const option = document.createElement('option');
      option.value = option.textContent = path;
      select.appendChild(option);
    }
    return ranked;
  }

  function chooseFiles(files) {
    if (files.size === 0) return;
    page.chosen = files;
    offer($('config'), files, 0);
    restart();
  }

  // The reference's files: its configuration (or the file a reader takes)
  // chosen as the reference.
  function chooseReference(files) {
    if (files.size === 0) return;
    page.reference = files;
    const ranked = offer($('ref'), files, 1);
    $('ref').value = ranked[0];
    restart();
  }

  function readAll(list, pathOf) {
    return Promise.all([...list].map((file) => file.arrayBuffer().then((b) => [pathOf(file), new Uint8Array(b)])))
      .then((pairs) => new Map(pairs));
  }

  $('files').addEventListener('change', (e) => {
    readAll(e.target.files, (f) => f.name).then(chooseFiles);
    e.target.value = '';
  });
  $('ref-files').addEventListener('change', (e) => {
    readAll(e.target.files, (f) => f.name).then(chooseReference);
    e.target.value = '';
  });
  // a folder's files, named below the folder
  $('folder').addEventListener('change', (e) => {
    readAll(e.target.files, (f) => (f.webkitRelativePath || f.name).split('/').slice(1).join('/') || f.name)
      .then(chooseFiles);
    e.target.value = '';
  });

  // A dropped file, or a folder's files named below it (below the folder
  // itself for a folder dropped whole).
  function entryFiles(entry, prefix, into, top) {
    if (entry.isFile) {
      return new Promise((resolve) => entry.file((f) => f.arrayBuffer().then((b) => {
        into.set(prefix + entry.name, new Uint8Array(b));
        resolve();
      }), resolve));
    }
    if (!entry.isDirectory) return Promise.resolve();
    const below = top ? '' : prefix + entry.name + '/';
    const reader = entry.createReader();
    const all = [];
    return new Promise((resolve) => {
      const more = () => reader.readEntries((entries) => {
        if (entries.length === 0) { Promise.all(all).then(resolve); return; }
        for (const e of entries) all.push(entryFiles(e, below, into, false));
        more();
      }, resolve);
      more();
    });
  }

  const stage = $('stage');
  stage.addEventListener('dragover', (e) => { e.preventDefault(); stage.classList.add('dropping'); });
  stage.addEventListener('dragleave', () => stage.classList.remove('dropping'));
  stage.addEventListener('drop', (e) => {
    e.preventDefault();
    stage.classList.remove('dropping');
    // Entries (folders too) where the browser gives them, else the files as
    // they are; taken now, while the drop's data may be read.
    const items = [...(e.dataTransfer.items || [])].filter((i) => i.kind === 'file');
    const entries = [], plain = [];
    if (items.length > 0 && items.every((i) => typeof i.webkitGetAsEntry === 'function')) {
      for (const item of items) {
        const entry = item.webkitGetAsEntry();
        const file = entry ? null : item.getAsFile();
        if (entry) entries.push(entry);
        else if (file) plain.push(file);
      }
    } else {
      plain.push(...e.dataTransfer.files);
    }
    const files = new Map();
    Promise.all(entries.map((entry) => entryFiles(entry, '', files, true)).concat(
      readAll(plain, (f) => f.name).then((read) => { for (const [path, bytes] of read) files.set(path, bytes); })))
      .then(() => chooseFiles(files));
  });
  stage.addEventListener('contextmenu', (e) => e.preventDefault());

  // ---- the controls ----

  $('options').addEventListener('submit', (e) => { e.preventDefault(); restart(); });
  $('stop').addEventListener('click', () => stopRun(() => {}));
  $('shot').addEventListener('click', () => {
    if (page.run && !page.run.ended && page.run.module._torvaneScreenshot) page.run.module._torvaneScreenshot();
  });
  $('full').addEventListener('click', toggleFullScreen);

  const example = document.createElement('option');
  example.value = example.textContent = 'FURNACE.CFG';
  $('config').appendChild(example);
  fit();
  startRun();
})();
