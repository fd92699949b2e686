// The native side for page tests that need the real dispatch: bridge_page_peer (built by
// CMake, path in MIRN_BRIDGE_PEER) driven over its control socket, one JSON object per line.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createConnection, type Socket } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { FakeAnswer } from "../fake-bridge";

/** A frame the native side sent on a channel argument, as the page's callback takes it. */
export type ChannelFrame = { index: number; message: unknown } | { index: number; end: true };

export class NativePeer {
  private nextId = 1;
  private buffer = "";
  private readonly pending = new Map<number, (answer: FakeAnswer) => void>();
  /** Receives every channel frame, with the channel number the invoke named. */
  onChannel: (channel: number, frame: ChannelFrame) => void = () => undefined;

  private constructor(
    private readonly process: ChildProcess,
    private readonly socket: Socket,
    private readonly dir: string,
  ) {
    socket.setEncoding("utf8");
    socket.on("data", (chunk: string) => this.receive(chunk));
  }

  /** Starts the program named by the environment variable `variable` (set by ctest). */
  static async start(variable = "MIRN_BRIDGE_PEER"): Promise<NativePeer> {
    const program = process.env[variable];
    if (!program) {
      throw new Error(`${variable} is not set (run this test through ctest)`);
    }
    const dir = mkdtempSync(join(tmpdir(), "mirn-peer-"));
    const path = join(dir, "control.sock");
    const child = spawn(program, [path, dir], { stdio: ["ignore", "ignore", "inherit"], env: { ...process.env, HOME: dir } });
    for (let waited = 0; !existsSync(path); waited += 20) {
      if (waited > 10_000 || child.exitCode !== null) {
        child.kill();
        throw new Error(`${program} did not open its control socket`);
      }
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    const socket = await new Promise<Socket>((resolve, reject) => {
      const s = createConnection(path, () => resolve(s));
      s.once("error", reject);
    });
    return new NativePeer(child, socket, dir);
  }

  /** One invoke as a page of window `label` sends it; the answer the page would get. */
  invoke(cmd: string, args: unknown, label: string): Promise<FakeAnswer> {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.pending.set(id, resolve);
      this.socket.write(`${JSON.stringify({ id, invoke: cmd, args, as: label })}\n`);
    });
  }

  private receive(chunk: string): void {
    this.buffer += chunk;
    for (let end = this.buffer.indexOf("\n"); end >= 0; end = this.buffer.indexOf("\n")) {
      const message = JSON.parse(this.buffer.slice(0, end)) as {
        id?: number;
        resolve?: unknown;
        reject?: unknown;
        channel?: number;
        index?: number;
        message?: unknown;
        end?: boolean;
      };
      this.buffer = this.buffer.slice(end + 1);
      if (message.channel !== undefined && message.index !== undefined) {
        const { channel, index } = message;
        this.onChannel(channel, message.end ? { index, end: true } : { index, message: message.message });
        continue;
      }
      const answer = message.id === undefined ? undefined : this.pending.get(message.id);
      if (answer) {
        this.pending.delete(message.id!);
        answer("reject" in message ? { reject: message.reject } : { resolve: message.resolve });
      }
    }
  }

  /** The home folder the peer runs in. */
  get home(): string {
    return this.dir;
  }

  stop(): void {
    this.socket.destroy();
    this.process.kill();
    rmSync(this.dir, { recursive: true, force: true });
  }
}
