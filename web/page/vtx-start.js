// Says in words why the page could not start when its modules never ran: opened from a
// file in a browser that keeps a page from loading its parts from disk, or a browser
// without modules. (A plain script, so that it runs where the modules cannot.)
'use strict';

window.addEventListener('load', function () {
  if (window.vtx) return;
  const status = document.getElementById('vtx-status');
  document.getElementById('vtx-status-words').textContent =
    location.protocol === 'file:'
      ? 'This page was opened from a file, and this browser does not let such a page load ' +
        'its parts. Serve the folder with a web server instead: scripts/web in the source ' +
        'tree, or any static server in this folder (for example python3 -m http.server), ' +
        'then open its address.'
      : 'The page could not load its scripts. Serve the whole folder with a static web ' +
        'server (scripts/web in the source tree) and open its address in a current browser.';
  status.classList.add('vtx-failed');
});
