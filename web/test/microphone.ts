// A sound server of a desktop test's own with one silent microphone, where the program looks
// for one: the socket in its runtime folder. Started from the shell's `prepare`, before the
// program.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, watch, writeFileSync } from "node:fs";
import { join } from "node:path";

export class SilentMicrophone {
  private server: ChildProcess | undefined;
  private socket = "";

  /** Starts the server for the program whose data folder is `appData`. */
  start(appData: string): void {
    const runtime = join(appData, "../../../../run");
    const folder = join(runtime, "pulse");
    mkdirSync(folder, { recursive: true });
    this.socket = join(folder, "native");
    writeFileSync(
      join(folder, "test.pa"),
      [
        "load-module module-null-sink sink_name=quiet",
        "load-module module-virtual-source source_name=mic master=quiet.monitor",
        "set-default-source mic",
        `load-module module-native-protocol-unix auth-anonymous=1 socket=${this.socket}`,
      ].join("\n"),
    );
    this.server = spawn(
      "pulseaudio",
      ["-n", `--file=${join(folder, "test.pa")}`, "--daemonize=no", "--exit-idle-time=20", "--disable-shm=yes", "--use-pid-file=no", "--log-target=stderr", "--log-level=error"],
      { stdio: ["ignore", "ignore", "inherit"], env: { PATH: process.env.PATH, HOME: folder, XDG_RUNTIME_DIR: folder } },
    );
  }

  /** Resolves once the server's socket is there. */
  ready(): Promise<void> {
    return new Promise((resolve) => {
      const watcher = watch(join(this.socket, ".."), () => {
        if (existsSync(this.socket)) {
          watcher.close();
          resolve();
        }
      });
      if (existsSync(this.socket)) {
        watcher.close();
        resolve();
      }
    });
  }

  stop(): void {
    this.server?.kill();
  }
}
