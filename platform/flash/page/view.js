// Plays the movie that the view put into the query and reports back on the console, which the
// view reads: "brightloom:" followed by a JSON object.
(() => {
  const query = location.search.match(/[?&]options=([^&]*)/);
  if (!query) return;
  const options = JSON.parse(decodeURIComponent(query[1]));
  const token = options.token;
  delete options.token;

  // One "parsed" and one "failed" at most; a failure may follow the parsed movie.
  const reported = new Set();
  const report = (kind, details) => {
    if (reported.has(kind)) return;
    reported.add(kind);
    console.log("brightloom:" + JSON.stringify({kind, token, ...details}));
  };

  const player = window.RufflePlayer.newest().createPlayer();
  document.body.appendChild(player);

  // Ruffle names the renderer it settled on only in its greeting on the console.
  let renderer = "";
  const log = console.log;
  console.log = (...args) => {
    const used = String(args[0]).match(/Used renderer: ([\w-]+)/);
    if (used) renderer = used[1];
    log.apply(console, args);
  };

  player.addEventListener("loadedmetadata", () => {
    const metadata = player.ruffle().metadata;
    report("parsed", {
      width: metadata.width,
      height: metadata.height,
      frameRate: metadata.frameRate,
      swfVersion: metadata.swfVersion,
      renderer,
    });
  });

  // Ruffle fires no event when it gives up; it replaces its content with a "#panic" screen.
  const fail = (reason) => {
    const parsed = reported.has("parsed");
    report("failed", {reason});
    // Before the movie parsed the view stays black, as the Flash control does. A movie that
    // fails while playing keeps the runtime's error panel, so the window tells what happened.
    if (!parsed) player.remove();
  };
  const watch = new MutationObserver(() => {
    const panic = player.shadowRoot && player.shadowRoot.getElementById("panic");
    if (!panic) return;
    watch.disconnect();
    const details = panic.querySelector("textarea");
    const message = details && details.value.match(/Error message: (.*)/);
    fail(message ? message[1] : panic.textContent);
  });
  watch.observe(player.shadowRoot, {childList: true, subtree: true});

  player.ruffle().load(options).catch((error) => fail(String(error)));
})();
