// Qt WebEngine 6.4 refuses fetch() on a custom scheme but lets XMLHttpRequest use it. Ruffle
// fetches its wasm, the movie and the movie's own loads, so those go through XHR here.
(() => {
  const native_fetch = window.fetch.bind(window);

  window.fetch = (input, init = {}) => {
    const request_url = input instanceof Request ? input.url : String(input);
    const url = new URL(request_url, document.baseURI);
    if (url.protocol !== location.protocol) return native_fetch(input, init);

    const method = init.method || (input instanceof Request ? input.method : "GET");
    const signal = init.signal || (input instanceof Request ? input.signal : null);
    return new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open(method, url.href);
      xhr.responseType = "arraybuffer";
      xhr.onload = () => {
        const headers = new Headers();
        const type = xhr.getResponseHeader("content-type");
        if (type) headers.set("content-type", type);
        // Custom schemes report status 0 for a good answer; Response needs 200 to 599.
        const status = xhr.status >= 200 && xhr.status <= 599 ? xhr.status : 200;
        const response = new Response(xhr.response, {status, headers});
        // Ruffle resolves the movie's relative loads against the response's URL.
        Object.defineProperty(response, "url", {value: xhr.responseURL || url.href});
        resolve(response);
      };
      xhr.onerror = () => reject(new TypeError("Failed to fetch " + url.href));
      xhr.onabort = () => reject(new DOMException("The request was aborted.", "AbortError"));
      if (signal) signal.addEventListener("abort", () => xhr.abort());
      xhr.send(init.body ?? null);
    });
  };
})();
