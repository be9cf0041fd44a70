// Plays the movie that the view put into the query ("?options=..."), or warms the runtime up
// ("?warm") and waits for the view to call brightloom_play(options). Reports go back on the console, which the view reads:
// "brightloom:" followed by a JSON object.
(() => {
  const send = (object) => console.log("brightloom:" + JSON.stringify(object));

  // Ruffle names the renderer it settled on only in its greeting on the console. The warm-up's
  // player greets before the movie's (its instance is asked for first), so the last greeting
  // once a movie is given is the movie's.
  let renderer = "";
  let playing = false;
  const log = console.log;
  console.log = (...args) => {
    const used = String(args[0]).match(/Used renderer: ([\w-]+)/);
    if (used && playing) renderer = used[1];
    log.apply(console, args);
  };

  const play = (options) => {
    playing = true;
    const token = options.token;
    delete options.token;

    // One "parsed" and one "failed" at most; a failure may follow the parsed movie.
    const reported = new Set();
    const report = (kind, details) => {
      if (reported.has(kind)) return;
      reported.add(kind);
      send({kind, token, ...details});
    };

    const player = window.RufflePlayer.newest().createPlayer();
    document.body.appendChild(player);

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
  };

  // Ruffle fetches and compiles its runtime once per page, with the first movie a player
  // loads. An empty movie of one frame on a hidden player does that before the real movie is
  // known; the player goes once it has loaded. It draws on the 2D canvas: a WebGL renderer
  // would take as long to set up as the movie's own, and could not be shared with it.
  const warm_up = () => {
    // "FWS", version 10, 25 bytes; one pixel at 24 frames a second, one frame: a black
    // background, then show the frame and end.
    const empty = new Uint8Array([70, 87, 83, 10, 25, 0, 0, 0, 48, 10, 0, 160, 0, 24, 1, 0, 67, 2,
                                  0, 0, 0, 64, 0, 0, 0]);
    const player = window.RufflePlayer.newest().createPlayer();
    player.style.visibility = "hidden";
    player.style.position = "absolute";
    document.body.appendChild(player);
    player.ruffle()
        .load({data: empty, autoplay: "off", splashScreen: false, unmuteOverlay: "hidden",
               preferredRenderer: "canvas", logLevel: "error"})
        .catch(() => {})
        .finally(() => player.remove());
  };

  window.brightloom_play = play;
  const query = location.search.match(/[?&]options=([^&]*)/);
  if (query) {
    play(JSON.parse(decodeURIComponent(query[1])));
  } else if (/[?&]warm(&|$)/.test(location.search)) {
    warm_up();
  }
})();
