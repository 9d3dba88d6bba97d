
// tvl-page.js hands the API out as the global `tvl`, for a page's classic
// script: the wasm is inside this file, so nothing is fetched and a page
// opened from a file works as one served over HTTP.
globalThis.tvl = tvlMakeApi(tvlCreateCore, () => ({}));
