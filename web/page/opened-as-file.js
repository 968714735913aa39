// A classic script, so that it runs where the page's module does not: a
// page opened as a file may load no module, worker or WebAssembly, so it
// says in the page how to serve it instead of staying blank.
document.addEventListener('DOMContentLoaded', () => {
  if (location.protocol !== 'file:') return;
  const folder = decodeURIComponent(location.pathname.replace(/\/[^/]*$/, ''));
  const fromRoot = /\/build\/web$/.test(folder);
  const command = `python3 -m http.server -d ${fromRoot ? 'build/web' : `'${folder}'`} -b 127.0.0.1 8000`;
  const note = document.getElementById('served');
  note.querySelector('code').textContent = command;
  note.querySelector('.where').textContent = fromRoot ? "in the project's folder" : 'in a terminal';
  note.hidden = false;
  document.querySelector('.choose').hidden = true;
});
