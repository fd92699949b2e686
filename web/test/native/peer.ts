// The native side for page tests that need the real dispatch: bridge_page_peer (built by
// CMake, path in MIRN_BRIDGE_PEER) driven over its control socket, one JSON object per line.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createConnection, type Socket } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { FakeAnswer } from "../fake-bridge";
import { Rejection, type CommandTable } from "../fake-native";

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
    return NativePeer.connect(spawn(program, [path, dir], { stdio: ["ignore", "ignore", "inherit"], env: { ...process.env, HOME: dir } }), path, dir);
  }

  /**
   * The whole built program (MIRN_EXE) on the simulated platform, with every subsystem's
   * commands, in a fresh home; the web service points at a closed port. `prepare` puts
   * files into the app's data folder before the program starts.
   */
  static async startApp(options: { prepare?: (appData: string) => void } = {}): Promise<NativePeer> {
    const program = process.env.MIRN_EXE;
    if (!program) {
      throw new Error("MIRN_EXE is not set (run this test through ctest)");
    }
    const dir = mkdtempSync(join(tmpdir(), "mirn-app-"));
    const runtime = join(dir, "runtime");
    mkdirSync(runtime, { mode: 0o700 });
    options.prepare?.(join(dir, "Library/Application Support/app.mirn.mac"));
    const path = join(dir, "control.sock");
    const env = {
      ...process.env,
      HOME: dir,
      XDG_RUNTIME_DIR: runtime,
      MIRN_PLATFORM: "sim",
      MIRN_SIM_CONTROL: path,
      MIRN_TEST_API_ORIGIN: "https://127.0.0.1:1",
    };
    return NativePeer.connect(spawn(program, [], { stdio: ["ignore", "ignore", "inherit"], env }), path, dir);
  }

  private static async connect(child: ChildProcess, path: string, dir: string): Promise<NativePeer> {
    for (let waited = 0; !existsSync(path); waited += 20) {
      if (waited > 60_000 || child.exitCode !== null) {
        child.kill();
        throw new Error("the native peer did not open its control socket");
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

/** A command table that hands each named command to `peer` and gives the page its answer. */
export function forwardTo(peer: () => NativePeer, names: readonly string[]): CommandTable {
  const table: CommandTable = {};
  for (const name of names) {
    table[name] = async (args, call) => {
      const answer = await peer().invoke(call.cmd, args, call.label);
      if ("reject" in answer) {
        throw new Rejection(answer.reject);
      }
      return answer.resolve;
    };
  }
  return table;
}
