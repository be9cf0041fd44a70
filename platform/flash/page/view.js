// Plays the movie that the view put into the query and reports back on the console, which the
// view reads: "brightloom:" followed by a JSON object.
(() => {
  const query = location.search.match(/[?&]options=([^&]*)/);
  if (!query) return;
  const options = JSON.parse(decodeURIComponent(query[1]));
  const token = options.token;
  delete options.token;

  let reported = false;
  const report = (kind, details) => {
    if (reported) return;
    reported = true;
    console.log("brightloom:" + JSON.stringify({kind, token, ...details}));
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
    });
  });

  // Ruffle fires no event when it gives up; it replaces its content with a "#panic" screen.
  const fail = (reason) => {
    report("failed", {reason});
    // The view stays black, as the Flash control does; the error screen's links lead nowhere.
    player.remove();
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
