// The single file's start: the program's wasm (gzipped, in base64) and its script come from
// inside the page itself, Kelvoran.bundleData, rather than from the network, so the file runs
// opened from disk.
'use strict';

window.Kelvoran = window.Kelvoran || {};
Kelvoran.bundle = (function () {
  const data = Kelvoran.bundleData;

  async function wasmBytes() {
    const packed = Uint8Array.from(atob(data.wasm), (c) => c.charCodeAt(0));
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(stream).arrayBuffer();
  }

  // Runs the program with `module` as its Module; `failed(why)` says why it could not start.
  function start(module, failed) {
    module.instantiateWasm = (imports, receive) => {
      wasmBytes()
        .then((bytes) => WebAssembly.instantiate(bytes, imports))
        .then(({ instance, module: compiled }) => receive(instance, compiled))
        .catch((e) => failed(`the program's wasm did not start (${e.message || e})`));
      return {};
    };
    const script = document.createElement('script');
    script.textContent = data.program;
    document.body.appendChild(script);
  }

  return { start };
})();
