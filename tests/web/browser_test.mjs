// Plays the browser build in headless Chromium (through ChromeDriver, on the loopback address):
// level 1's solution replay twice, a picture during play, and a save that survives a reload.
// node tests/web/browser_test.mjs BUILD_WEB_DIR OUT_DIR
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { serve } from '../../scripts/web_server.mjs';

const webDir = process.argv[2] || 'build/web';
const outDir = process.argv[3] || 'build/web-test';
fs.mkdirSync(outDir, { recursive: true });
if (!fs.existsSync(path.join(webDir, 'index.html'))) {
  console.log(`no page in ${webDir}: build it with make web`);
  console.log('0 passed, 1 failed');
  process.exit(1);
}

let failures = 0;
let passes = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (ok) passes++;
  else failures++;
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function startDriver() {
  const port = await freePort();
  const proc = spawn('chromedriver', [`--port=${port}`, '--allowed-ips=127.0.0.1'], { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try {
      const r = await fetch(`${url}/status`);
      if (r.ok) return { proc, url };
    } catch {}
    await sleep(100);
  }
  proc.kill();
  throw new Error('chromedriver did not start');
}

async function wd(base, method, route, body) {
  const r = await fetch(base + route, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const j = await r.json();
  if (!r.ok) throw new Error(`${method} ${route}: ${JSON.stringify(j.value).slice(0, 400)}`);
  return j.value;
}

async function newSession(driver, profile) {
  const v = await wd(driver.url, 'POST', '/session', {
    capabilities: {
      alwaysMatch: {
        browserName: 'chrome',
        'goog:chromeOptions': {
          binary: '/usr/bin/chromium',
          args: ['--headless=new', '--no-sandbox', '--disable-gpu-sandbox', '--use-angle=swiftshader',
            '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist', '--window-size=540,960',
            '--autoplay-policy=no-user-gesture-required', `--user-data-dir=${profile}`],
        },
      },
    },
  });
  const id = v.sessionId;
  const s = `/session/${id}`;
  return {
    go: (url) => wd(driver.url, 'POST', `${s}/url`, { url }),
    eval: (script) => wd(driver.url, 'POST', `${s}/execute/sync`, { script, args: [] }),
    screenshot: () => wd(driver.url, 'GET', `${s}/screenshot`),
    close: () => wd(driver.url, 'DELETE', s),
  };
}

async function waitFor(session, expr, seconds) {
  for (let i = 0; i < seconds * 4; i++) {
    const v = await session.eval(`return (${expr});`);
    if (v !== null && v !== undefined && v !== false) return v;
    await sleep(250);
  }
  return null;
}

// Shares of a PNG screenshot by colour class, decoded in the page itself (no image library here):
// earth (the ground's sandy brown), juice (saturated orange), sky (light blue), and distinct colours.
async function regionStats(session, pngBase64) {
  return session.eval(`
    return new Promise((done) => {
      const img = new Image();
      img.onload = () => {
        const c = document.createElement('canvas');
        c.width = img.width; c.height = img.height;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        const d = g.getImageData(0, 0, c.width, c.height).data;
        const distinct = new Set();
        let n = 0, earth = 0, juice = 0, sky = 0;
        for (let i = 0; i < d.length; i += 4 * 5) {
          const r = d[i], gr = d[i + 1], b = d[i + 2];
          n++;
          distinct.add((r >> 4) << 8 | (gr >> 4) << 4 | (b >> 4));
          if (r > 170 && gr > 100 && gr < 175 && b > 50 && b < 130 && r - b > 70) earth++;
          else if (r > 200 && gr > 70 && gr < 190 && b < 70) juice++;
          else if (b > 200 && gr > 150 && r < 190) sky++;
        }
        const k = (x) => Math.round(1000 * x / n) / 1000;
        done({ width: c.width, height: c.height, colours: distinct.size, earth: k(earth), juice: k(juice), sky: k(sky) });
      };
      img.src = 'data:image/png;base64,${pngBase64}';
    });`);
}

const server = await serve(webDir, 0);
const site = `http://127.0.0.1:${server.address().port}`;
const driver = await startDriver();
const profile = fs.mkdtempSync(path.join(outDir, 'profile-'));
let session;
try {
  session = await newSession(driver, profile);
  // The page drawing the level while it plays: the replay stopped at frame 150 (the juice on its
  // way to the bottle), then a picture of the page, idle, with that frame on its canvas.
  await session.go(`${site}/index.html?play=1&level=1&replay=replays/level_01.json&fresh=1&frames=150`);
  const mid = await waitFor(session, 'window.jdOutcome ? window.jdFrame : null', 300);
  check(mid !== null && mid >= 148, `the page plays and draws (frame ${mid} reached)`);
  const png = await session.screenshot();
  fs.writeFileSync(path.join(outDir, 'web_play.png'), Buffer.from(png, 'base64'));
  const stats = await regionStats(session, png);
  check(stats.colours > 100 && stats.earth > 0.2 && stats.juice > 0.01 && stats.sky > 0.1,
    `the picture shows ground, juice and sky (${JSON.stringify(stats)})`);

  // The replay to its end twice, without drawing (the software rasteriser is the slow part).
  const outcomes = [];
  for (let run = 0; run < 2; run++) {
    await session.go(`${site}/index.html?play=1&level=1&replay=replays/level_01.json&fresh=1&render=0`);
    const outcome = await waitFor(session, 'window.jdOutcome', 300);
    if (!outcome || outcome.includes('error')) {
      const lines = await session.eval('return (window.jdConsole || []).slice(-40).join("\\n");');
      console.log(`page log:\n${lines}`);
    }
    check(outcome !== null, `run ${run + 1} ends with an outcome`);
    outcomes.push(outcome || '');
    if (outcome) fs.writeFileSync(path.join(outDir, `outcome_${run + 1}.json`), outcome + '\n');
  }
  let won = false;
  try {
    won = JSON.parse(outcomes[0]).won === true;
  } catch {}
  check(won, 'level 1 is won in the browser');
  check(outcomes[0] !== '' && outcomes[0] === outcomes[1], 'two runs give the same outcome byte for byte');

  // A save written by the page is read back after a reload.
  await session.go(`${site}/index.html?savetest=write`);
  const written = await waitFor(session, 'window.jdSaveTest', 60);
  await session.go(`${site}/index.html?savetest=read`);
  const read = await waitFor(session, 'window.jdSaveTest', 60);
  check(written !== null && read !== null && written === read, `a save survives a reload (${written} / ${read})`);
} catch (e) {
  check(false, String(e && e.stack ? e.stack : e));
} finally {
  if (session) await session.close().catch(() => {});
  driver.proc.kill();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
