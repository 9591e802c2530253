// SPDX-License-Identifier: MIT
// The split page on a host that sets no isolation headers: sw.js adds them,
// and the page loads once more under it. Where that can't be had, the page
// codes on one thread.
'use strict';
if (!self.crossOriginIsolated && 'serviceWorker' in navigator && self.isSecureContext) {
  navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready).then(() => {
    if (!sessionStorage.getItem('adpcm8-isolating')) {
      sessionStorage.setItem('adpcm8-isolating', '1');
      location.reload();
    }
  }, () => {});
}
