// The site on real web servers as Debian 12 installs them: nginx with its
// brotli modules, and Apache, each with the project's hosting file
// (web/hosting/) included as it is, in a configuration of its own in a
// temporary folder (its port on 127.0.0.1, pid, logs), run as an
// unprivileged user. The system's own servers, if they run, are not touched.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { freePort, root } from './site.mjs';
import { sleep } from './canvas.mjs';

export const hosting = path.join(root, 'web/hosting');
// What a stock Apache on Debian maps to folders of its own, whatever the
// site holds there (alias.conf, serve-cgi-bin.conf, javascript-common,
// apache2-doc).
export const apacheAliases = ['icons', 'javascript', 'cgi-bin', 'manual'];

const running = new Set();
process.on('exit', () => {
  for (const host of running) host.child.kill('SIGKILL');
});


const accepts = (port) => new Promise((resolve) => {
  const socket = net.connect(port, '127.0.0.1');
  socket.on('connect', () => { socket.destroy(); resolve(true); });
  socket.on('error', () => resolve(false));
});

// Run as root (as CI's containers are), the server runs as nobody, owning
// only its run and log folders; otherwise as the user running the tests.
const asRoot = process.getuid && process.getuid() === 0;
const unprivileged = (command) => (asRoot
  ? ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups', '--', ...command] : command);
function giveAway(dir) {
  if (!asRoot) return;
  const [, uid, gid] = fs.readFileSync('/etc/passwd', 'utf8').match(/^nobody:[^:]*:(\d+):(\d+):/m);
  fs.chownSync(dir, Number(uid), Number(gid));
}

// The modules the Apache file names on its first line, as a2enmod enables them.
export function apacheModules() {
  const first = fs.readFileSync(path.join(hosting, 'apache.conf'), 'utf8').split('\n')[0];
  const found = /^# a2enmod: (.+)$/.exec(first);
  assert.ok(found, 'apache.conf does not start with the a2enmod line');
  return found[1].trim().split(/\s+/);
}

// The hosting file as the project has it, copied beside the configuration:
// the server's user may not be able to read the clone (under /root, say).
function hostingFile(prefix, name) {
  const copy = path.join(prefix, 'hosting', name);
  fs.mkdirSync(path.dirname(copy), { recursive: true });
  fs.copyFileSync(path.join(hosting, name), copy);
  return copy;
}

function nginxConfig(prefix, port, under) {
  const dirs = ['body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'];
  for (const name of dirs) fs.mkdirSync(path.join(prefix, 'run', name));
  // Debian's module files name their modules relative to nginx's prefix.
  fs.symlinkSync('/usr/lib/nginx/modules', path.join(prefix, 'modules'));
  return `# What Debian's /etc/nginx/nginx.conf sets for every site, in a folder of the test's.
daemon off;
worker_processes 1;
pid ${prefix}/run/nginx.pid;
error_log ${prefix}/log/error.log;
include /etc/nginx/modules-enabled/*.conf;
events { worker_connections 256; }
http {
    sendfile on;
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log off;
    gzip on;
${dirs.map((name) => `    ${name === 'body' ? 'client_body' : name}_temp_path ${prefix}/run/${name};`).join('\n')}
    server {
        listen 127.0.0.1:${port};
        root ${prefix}/www;
        location /${under} {
            include ${hostingFile(prefix, 'nginx.conf')};
        }
    }
}
`;
}

function apacheConfig(prefix, port, { htaccess }) {
  const loads = apacheModules().flatMap((name) => {
    if (fs.existsSync(`/etc/apache2/mods-enabled/${name}.load`)) return [];
    const files = [`/etc/apache2/mods-available/${name}.load`];
    assert.ok(fs.existsSync(files[0]), `a2enmod: no module ${name} in /etc/apache2/mods-available`);
    if (fs.existsSync(`/etc/apache2/mods-available/${name}.conf`)) files.push(`/etc/apache2/mods-available/${name}.conf`);
    return files.map((file) => `Include ${file}`);
  });
  return `# What Debian's /etc/apache2/apache2.conf, its enabled modules and
# configurations set, in a folder of the test's.
Define APACHE_LOG_DIR ${prefix}/log
ServerRoot /etc/apache2
DefaultRuntimeDir ${prefix}/run
PidFile ${prefix}/run/apache2.pid
Mutex file:${prefix}/run default
ErrorLog ${prefix}/log/error.log
LogLevel warn
Timeout 300
KeepAlive On
IncludeOptional /etc/apache2/mods-enabled/*.load
IncludeOptional /etc/apache2/mods-enabled/*.conf
${loads.join('\n')}
Listen 127.0.0.1:${port}
ServerName 127.0.0.1
<Directory />
    Options FollowSymLinks
    AllowOverride None
    Require all denied
</Directory>
<Directory ${prefix}/www/>
    Options Indexes FollowSymLinks
    AllowOverride ${htaccess ? 'FileInfo' : 'None'}
    Require all granted
</Directory>
AccessFileName .htaccess
<FilesMatch "^\\.ht">
    Require all denied
</FilesMatch>
IncludeOptional /etc/apache2/conf-enabled/*.conf
<VirtualHost 127.0.0.1:${port}>
    DocumentRoot ${prefix}/www
${htaccess ? '' : `    Include ${hostingFile(prefix, 'apache.conf')}\n`}</VirtualHost>
`;
}

// Serves a copy of SITE with KIND (nginx or apache) at the host's root or
// under the sub-path UNDER ('games/morvadel/'); Apache from the site's
// .htaccess when HTACCESS, else from its VirtualHost. Resolves to
// { child, address (of the host), url (of the site), prefix }.
export async function startRealServer(kind, site, { under = '', htaccess = false } = {}) {
  const prefix = fs.mkdtempSync(path.join(os.tmpdir(), `morvadel-${kind}-`));
  fs.chmodSync(prefix, 0o755);
  const www = path.join(prefix, 'www');
  fs.cpSync(site, path.join(www, under), { recursive: true });
  for (const name of ['run', 'log']) {
    fs.mkdirSync(path.join(prefix, name));
    giveAway(path.join(prefix, name));
  }
  if (htaccess) fs.copyFileSync(path.join(hosting, 'apache.conf'), path.join(www, under, '.htaccess'));
  const port = await freePort();
  const config = path.join(prefix, `${kind}.conf`);
  let command;
  if (kind === 'nginx') {
    fs.writeFileSync(config, nginxConfig(prefix, port, under));
    command = ['/usr/sbin/nginx', '-p', prefix, '-e', `${prefix}/log/error.log`, '-c', config];
  } else {
    fs.writeFileSync(config, apacheConfig(prefix, port, { htaccess }));
    command = ['/usr/sbin/apache2', '-f', config, '-DFOREGROUND'];
  }
  for (const name of ['run', 'log']) {
    for (const entry of fs.readdirSync(path.join(prefix, name))) giveAway(path.join(prefix, name, entry));
  }
  const [program, ...args] = unprivileged(command);
  const child = spawn(program, args, { stdio: ['ignore', 'inherit', 'inherit'] });
  const host = { kind, child, prefix, address: `http://127.0.0.1:${port}/`, url: `http://127.0.0.1:${port}/${under}` };
  running.add(host);
  let ended = null;
  child.on('exit', (code, signal) => { ended = code ?? signal; });
  // A hang, not a speed: a start takes well under a second.
  const deadline = Date.now() + 30000;
  while (!(await accepts(port))) {
    if (ended !== null || Date.now() > deadline) {
      const log = path.join(prefix, 'log/error.log');
      const said = fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
      await stopRealServer(host);
      throw new Error(`${kind} did not start (${ended === null ? 'no answer on its port' : `status ${ended}`}): ${said}`);
    }
    await sleep(50);
  }
  return host;
}

// Stops HOST and resolves once it is gone and its port refuses.
export async function stopRealServer(host) {
  if (!host || !running.has(host)) return;
  running.delete(host);
  if (host.child.exitCode === null && host.child.signalCode === null) {
    const gone = new Promise((resolve) => host.child.on('exit', resolve));
    host.child.kill('SIGTERM');
    await gone;
  }
  const port = Number(new URL(host.address).port);
  while (await accepts(port)) await sleep(50);
  fs.rmSync(host.prefix, { recursive: true, force: true });
}
