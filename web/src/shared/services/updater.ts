import { Channel } from "../bridge/channel";
import { invoke } from "../bridge/ipc";

/** Progress of a download, in the order the native side sent it. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

interface UpdateMetadata {
  rid: number;
  version: string;
  currentVersion: string;
  date?: string;
  body?: string;
}

/** A found update. The native side holds it under `rid` until `close`. */
export class Update {
  readonly version: string;
  readonly currentVersion: string;
  readonly date?: string;
  readonly body?: string;
  private readonly rid: number;
  private downloadedRid?: number;

  constructor(metadata: UpdateMetadata) {
    this.rid = metadata.rid;
    this.version = metadata.version;
    this.currentVersion = metadata.currentVersion;
    this.date = metadata.date;
    this.body = metadata.body;
  }

  /** Downloads and verifies the package; the native side keeps it for `install`. */
  async download(onEvent?: (progress: DownloadEvent) => void): Promise<void> {
    const onProgress = new Channel<DownloadEvent>((progress) => onEvent?.(progress));
    this.downloadedRid = await invoke<number>("plugin:updater|download", { rid: this.rid, onEvent: onProgress });
  }

  async install(): Promise<void> {
    if (this.downloadedRid === undefined) {
      throw new Error("Update.install called before Update.download");
    }
    await invoke<void>("plugin:updater|install", { rid: this.rid, updateRid: this.downloadedRid });
    this.downloadedRid = undefined;
  }

  async downloadAndInstall(onEvent?: (progress: DownloadEvent) => void): Promise<void> {
    const onProgress = new Channel<DownloadEvent>((progress) => onEvent?.(progress));
    await invoke<void>("plugin:updater|download_and_install", { rid: this.rid, onEvent: onProgress });
  }

  /** Lets the native side drop the handle (and a downloaded package). */
  async close(): Promise<void> {
    if (this.downloadedRid !== undefined) {
      await invoke<void>("plugin:resources|close", { rid: this.downloadedRid });
      this.downloadedRid = undefined;
    }
    await invoke<void>("plugin:resources|close", { rid: this.rid });
  }
}

/** Null when there is no newer version. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>("plugin:updater|check", {});
  return metadata ? new Update(metadata) : null;
}
