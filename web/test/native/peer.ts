// The native side for page tests that need the real dispatch: bridge_page_peer (built by
// CMake, path in MIRN_BRIDGE_PEER) driven over its control socket, one JSON object per line.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createConnection, type Socket } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { FakeAnswer } from "../fake-bridge";

export class NativePeer {
  private nextId = 1;
  private buffer = "";
  private readonly pending = new Map<number, (answer: FakeAnswer) => void>();

  private constructor(
    private readonly process: ChildProcess,
    private readonly socket: Socket,
    private readonly dir: string,
  ) {
    socket.setEncoding("utf8");
    socket.on("data", (chunk: string) => this.receive(chunk));
  }

  static async start(): Promise<NativePeer> {
    const program = process.env.MIRN_BRIDGE_PEER;
    if (!program) {
      throw new Error("MIRN_BRIDGE_PEER is not set (run this test through ctest)");
    }
    const dir = mkdtempSync(join(tmpdir(), "mirn-peer-"));
    const path = join(dir, "control.sock");
    const child = spawn(program, [path, dir], { stdio: ["ignore", "ignore", "inherit"], env: { ...process.env, HOME: dir } });
    for (let waited = 0; !existsSync(path); waited += 20) {
      if (waited > 10_000 || child.exitCode !== null) {
        child.kill();
        throw new Error("bridge_page_peer did not open its control socket");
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
      const message = JSON.parse(this.buffer.slice(0, end)) as { id?: number; resolve?: unknown; reject?: unknown };
      this.buffer = this.buffer.slice(end + 1);
      const answer = message.id === undefined ? undefined : this.pending.get(message.id);
      if (answer) {
        this.pending.delete(message.id!);
        answer("reject" in message ? { reject: message.reject } : { resolve: message.resolve });
      }
    }
  }

  stop(): void {
    this.socket.destroy();
    this.process.kill();
    rmSync(this.dir, { recursive: true, force: true });
  }
}
