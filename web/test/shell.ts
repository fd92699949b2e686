// The built program's real GTK shell (WebKitGTK) on a private Xvfb, with the production
// pages it embeds: a page test opens a section there and reads what it shows. Needs the
// program built with the test hooks (path in MIRN_EXE; ctest sets it).
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, watch, writeFileSync } from "node:fs";
import { createConnection, type Socket } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { RouteName } from "../src/main/shell/sections";

/** A failure bound only: every wait ends on the event it waits for. */
const DEADLINE_MS = 90_000;

function deadline<T>(what: string, promise: Promise<T>): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`gave up waiting for ${what}`)), DEADLINE_MS);
  });
  return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
}

// Xvfb picks a free display and writes its number to the descriptor it is given.
async function startXvfb(): Promise<{ process: ChildProcess; display: string }> {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = await deadline(
    "Xvfb",
    new Promise<string>((resolve, reject) => {
      let text = "";
      xvfb.stdio[3]!.on("data", (chunk: Buffer) => {
        text += chunk.toString();
        if (text.includes("\n")) {
          resolve(`:${text.trim()}`);
        }
      });
      xvfb.once("exit", (code) => reject(new Error(`Xvfb exited (${code})`)));
    }),
  );
  return { process: xvfb, display };
}

// Resolves once `path` exists in `folder`, watching the folder rather than the clock.
function appeared(folder: string, name: string, program: ChildProcess): Promise<void> {
  return deadline(
    `${name} in ${folder}`,
    new Promise<void>((resolve, reject) => {
      const watcher = watch(folder, () => {
        if (existsSync(join(folder, name))) {
          watcher.close();
          resolve();
        }
      });
      program.once("exit", (code) => {
        watcher.close();
        reject(new Error(`the program exited (${code}) before ${name} appeared`));
      });
      program.once("error", (error) => {
        watcher.close();
        reject(error);
      });
      if (existsSync(join(folder, name))) {
        watcher.close();
        resolve();
      }
    }),
  );
}

// In the page: resolves with check()'s first truthy answer, re-checking on every change.
// The window holds the waiting observer, so that nothing waiting is collected.
const UNTIL = `const until = (check) => new Promise((resolve) => {
  const first = check();
  if (first) return resolve(first);
  const waiting = (window.__mirnWaiting ||= new Set());
  const observer = new MutationObserver(() => {
    const value = check();
    if (value) { observer.disconnect(); waiting.delete(observer); resolve(value); }
  });
  waiting.add(observer);
  observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
});`;

// The shell's answers while no page of ours is loaded, and WebKit's when the document a
// script waited in went away (the page loaded anew).
const PAGE_NOT_THERE = /^no app page|no longer reachable/;

/** Asks the private X server through Xlib (see x_desktop.py). */
function xDesktop(display: string, args: string[]): string {
  return execFileSync("python3", [X_DESKTOP, ...args], {
    env: { PATH: process.env.PATH, DISPLAY: display },
    encoding: "utf8",
    maxBuffer: 64 << 20,
  });
}

const X_DESKTOP = join(import.meta.dirname, "x_desktop.py");

// Resolves once the X server answers yes to `question` (asked again after each no, with the
// main loop left to other work between two asks).
async function xAnswers(display: string, question: string, helper: ChildProcess): Promise<void> {
  await deadline(
    `${question} on ${display}`,
    (async () => {
      for (;;) {
        if (helper.exitCode !== null) throw new Error(`${helper.spawnfile} exited (${helper.exitCode})`);
        try {
          xDesktop(display, [question]);
          return;
        } catch {
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
      }
    })(),
  );
}

/** A window the window manager keeps, as the X server reports it. */
export interface XClient {
  id: number;
  name: string;
  type: string[];
  viewable: boolean;
  depth: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

/** An area of the screen as rows of [red, green, blue]. */
export type Pixels = [number, number, number][][];

export interface ShellOptions {
  /** Members of the stored settings record; onboarding is done unless they say otherwise. */
  settings?: Record<string, unknown>;
  /**
   * What runs beside the program on its X server: nothing (the default), a window manager
   * (openbox), or a window manager and a compositing manager (xcompmgr).
   */
  desktop?: "bare" | "managed" | "composited";
  /** Puts files of the test's choice into the app's data folder before the program starts. */
  prepare?: (appData: string) => void;
}

export class DesktopShell {
  private nextId = 1;
  private buffer = "";
  private readonly pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: Error) => void }>();

  private constructor(
    private readonly dir: string,
    private readonly display: string,
    private readonly xvfb: ChildProcess,
    private readonly helpers: ChildProcess[],
    private readonly program: ChildProcess,
    private readonly socket: Socket,
  ) {
    socket.setEncoding("utf8");
    socket.on("data", (chunk: string) => this.receive(chunk));
  }

  static async start(options: ShellOptions = {}): Promise<DesktopShell> {
    const exe = process.env.MIRN_EXE;
    if (!exe) {
      throw new Error("MIRN_EXE is not set (run this test through ctest)");
    }
    const dir = mkdtempSync(join(tmpdir(), "mirn-shell-"));
    const home = join(dir, "home");
    const runtime = join(dir, "run");
    const appData = join(home, "Library/Application Support/app.mirn.mac");
    mkdirSync(appData, { recursive: true });
    mkdirSync(runtime, { mode: 0o700 });
    chmodSync(runtime, 0o700);
    const settings = { settings_schema_version: 5, onboarding_completed: true, ...options.settings };
    writeFileSync(join(appData, "settings_store.json"), JSON.stringify({ settings }));
    options.prepare?.(appData);

    const { process: xvfb, display } = await startXvfb();
    const helpers: ChildProcess[] = [];
    const session = { PATH: process.env.PATH, HOME: home, DISPLAY: display };
    try {
      if (options.desktop === "managed" || options.desktop === "composited") {
        helpers.push(spawn("openbox", ["--sm-disable"], { stdio: "ignore", env: session }));
        await xAnswers(display, "managed", helpers[0]);
      }
      if (options.desktop === "composited") {
        helpers.push(spawn("xcompmgr", [], { stdio: "ignore", env: session }));
        await xAnswers(display, "composited", helpers[1]);
      }
    } catch (error) {
      for (const helper of helpers) helper.kill();
      xvfb.kill();
      rmSync(dir, { recursive: true, force: true });
      throw error;
    }
    const program = spawn(exe, [], {
      stdio: ["ignore", "ignore", "inherit"],
      env: {
        PATH: process.env.PATH,
        HOME: home,
        XDG_RUNTIME_DIR: runtime,
        DISPLAY: display,
        MIRN_PLATFORM: "linux",
        MIRN_LOG: "debug",
        MIRN_SIM_CONTROL: join(dir, "control.sock"),
      },
    });
    try {
      await appeared(dir, "control.sock", program);
      const socket = await new Promise<Socket>((resolve, reject) => {
        const s = createConnection(join(dir, "control.sock"), () => resolve(s));
        s.once("error", reject);
      });
      return new DesktopShell(dir, display, xvfb, helpers, program, socket);
    } catch (error) {
      program.kill("SIGKILL");
      for (const helper of helpers) helper.kill();
      xvfb.kill();
      rmSync(dir, { recursive: true, force: true });
      throw error;
    }
  }

  /** The app's log so far, for a failure's message. */
  log(): string {
    const path = join(this.dir, "home/Library/Logs/app.mirn.mac/mirn.log");
    return existsSync(path) ? readFileSync(path, "utf8") : "";
  }

  /**
   * Runs `body` as an async function in the page of `label`, with `until(check)` in scope,
   * and answers its JSON result. Before the page has loaded, or when the document the
   * script ran in was replaced, the request is sent again to the page now there.
   */
  async script<T>(body: string, label = "main"): Promise<T> {
    return deadline(
      `a script in ${label}`,
      (async () => {
        for (;;) {
          try {
            return (await this.request({ script: `${UNTIL}\n${body}`, as: label })) as T;
          } catch (error) {
            if (!PAGE_NOT_THERE.test(String((error as Error).message))) {
              throw error;
            }
            // Leaves the shell's main loop to the loading page between two asks.
            await new Promise((resolve) => setTimeout(resolve, 50));
          }
        }
      })(),
    );
  }

  /**
   * Presses (true) or releases (false) keys on the private X server in order, through
   * XTest as a keyboard does; keys are X keysym names ("Control_R", "v").
   */
  keys(steps: [string, boolean][]): void {
    const script = [
      "import ctypes, sys",
      "x = ctypes.cdll.LoadLibrary('libX11.so.6'); t = ctypes.cdll.LoadLibrary('libXtst.so.6')",
      "x.XOpenDisplay.restype = ctypes.c_void_p; d = ctypes.c_void_p(x.XOpenDisplay(None))",
      "assert d.value, 'no display'",
      "for name, down in zip(sys.argv[1::2], sys.argv[2::2]):",
      "    code = x.XKeysymToKeycode(d, x.XStringToKeysym(name.encode()))",
      "    assert code, name",
      "    t.XTestFakeKeyEvent(d, code, down == '1', 0); x.XSync(d, 0)",
      "x.XCloseDisplay(d)",
    ].join("\n");
    const args = steps.flatMap(([name, down]) => [name, down ? "1" : "0"]);
    execFileSync("python3", ["-c", script, ...args], { env: { PATH: process.env.PATH, DISPLAY: this.display } });
  }

  /** One command as a page of `label` invokes it; rejects with the native refusal. */
  invoke(command: string, args: Record<string, unknown> = {}, label = "main"): Promise<unknown> {
    return deadline(command, this.request({ invoke: command, args, as: label }));
  }

  /** The names of the program's descendant processes (their kernel names, at most 15 characters). */
  descendants(): string[] {
    return this.descendantPids().map(([, name]) => name);
  }

  /** The program's descendant processes as [pid, kernel name]. */
  descendantPids(): [number, string][] {
    const parents = new Map<number, number[]>();
    for (const entry of readdirSync("/proc")) {
      if (!/^\d+$/.test(entry)) continue;
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
        const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
        parents.set(ppid, [...(parents.get(ppid) ?? []), Number(entry)]);
      } catch {
        // Ended while listed.
      }
    }
    const found: [number, string][] = [];
    const todo = [...(parents.get(this.program.pid ?? -1) ?? [])];
    for (let pid = todo.pop(); pid !== undefined; pid = todo.pop()) {
      try {
        found.push([pid, readFileSync(`/proc/${pid}/comm`, "utf8").trim()]);
      } catch {
        continue;
      }
      todo.push(...(parents.get(pid) ?? []));
    }
    return found;
  }

  /** Opens a section by its sidebar button, as a user does, once the sidebar app shows. */
  async openSection(route: RouteName): Promise<void> {
    await this.script(`
      const button = await until(() => document.querySelector('nav button[data-route="${route}"]'));
      button.click();
      await until(() => document.querySelector('[data-page="${route}"]'));
      return null;`);
  }

  /** The windows the window manager keeps (a managed or composited desktop only). */
  clients(): XClient[] {
    return xDesktop(this.display, ["clients"])
      .split("\n")
      .filter((line) => line !== "")
      .map((line) => JSON.parse(line) as XClient);
  }

  /** Asks the window manager to iconify a window (`clients()` gives its id). */
  iconify(id: number): void {
    xDesktop(this.display, ["iconify", String(id)]);
  }

  /** Asks the window manager to give a window (`clients()` gives its id) another size. */
  resize(id: number, size: { width: number; height: number }): void {
    xDesktop(this.display, ["resize", String(id), String(size.width), String(size.height)]);
  }

  /** Saves the screen as shown, or the given area of it, as a PNG file. */
  screenshot(path: string, area?: { x: number; y: number; width: number; height: number }): void {
    const part = area ? [area.x, area.y, area.width, area.height].map(String) : [];
    xDesktop(this.display, ["shot", path, ...part]);
  }

  /** An area of the screen as shown (composited, when a compositing manager runs). */
  pixels(area: { x: number; y: number; width: number; height: number }): Pixels {
    return JSON.parse(xDesktop(this.display, ["pixels", ...[area.x, area.y, area.width, area.height].map(String)])) as Pixels;
  }

  async stop(): Promise<number | null> {
    this.socket.destroy();
    const exited = new Promise<number | null>((resolve) => this.program.once("exit", (code) => resolve(code)));
    this.program.kill("SIGTERM");
    const code = await deadline("the program's exit", exited);
    for (const helper of this.helpers) helper.kill();
    this.xvfb.kill();
    rmSync(this.dir, { recursive: true, force: true });
    return code;
  }

  private request(message: Record<string, unknown>): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.socket.write(`${JSON.stringify({ id, ...message })}\n`);
    });
  }

  private receive(chunk: string): void {
    this.buffer += chunk;
    for (let end = this.buffer.indexOf("\n"); end >= 0; end = this.buffer.indexOf("\n")) {
      const message = JSON.parse(this.buffer.slice(0, end)) as { id?: number; resolve?: unknown; reject?: unknown };
      this.buffer = this.buffer.slice(end + 1);
      const waiter = message.id === undefined ? undefined : this.pending.get(message.id);
      if (!waiter) {
        continue;
      }
      this.pending.delete(message.id!);
      if ("reject" in message) {
        waiter.reject(new Error(String(message.reject)));
      } else {
        waiter.resolve(message.resolve);
      }
    }
  }
}
