// What reaches the test sound server's sink (tools/with-test-env.sh): the
// sound a player would hear from an engine that plays to PulseAudio.
import { spawn } from 'node:child_process';

// The loudest sample at the sink's monitor over MS milliseconds, from 0 to 1.
export function sinkPeak(ms) {
  const sink = process.env.MORVADEL_SINK;
  if (!sink) throw new Error('no test sink: run under tools/with-test-env.sh');
  return new Promise((resolve, reject) => {
    const recorder = spawn('parec', [`--device=${sink}.monitor`, '--raw', '--format=s16le', '--channels=2',
      '--rate=44100', '--latency-msec=20'], { stdio: ['ignore', 'pipe', 'inherit'] });
    let peak = 0;
    let odd = null;
    recorder.stdout.on('data', (chunk) => {
      const bytes = odd ? Buffer.concat([odd, chunk]) : chunk;
      const even = bytes.length & ~1;
      for (let i = 0; i < even; i += 2) peak = Math.max(peak, Math.abs(bytes.readInt16LE(i)));
      odd = even < bytes.length ? bytes.subarray(even) : null;
    });
    recorder.on('error', reject);
    recorder.on('exit', () => resolve(peak / 32768));
    setTimeout(() => recorder.kill(), ms);
  });
}
