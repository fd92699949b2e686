// The pages' only door to the native core. The shell injects `window.__MIRN_IPC__`
// before any page script runs; page tests install a fake with the same shape.

/** A callback the native side may call by number (event handlers, progress channels). */
export type NativeCallback = (payload: unknown) => void;

export interface OsInfo {
  /** "macos" for the shipped app; page tests switch it to reach other platforms. */
  platform: string;
  version: string;
}

export interface MirnIpc {
  /** Sends one command; resolves with the answer, rejects with the raw error value. */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Registers a callback the native side calls by the returned number. */
  transformCallback(callback: NativeCallback, once?: boolean): number;
  unregisterCallback(id: number): void;
  /** Values the shell puts into the page at load, read without a call. */
  readonly os: OsInfo;
}

declare global {
  interface Window {
    __MIRN_IPC__?: MirnIpc;
  }
}

function bridge(): MirnIpc {
  const ipc = window.__MIRN_IPC__;
  if (!ipc) {
    throw new Error("native bridge unavailable");
  }
  return ipc;
}

export function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return bridge().invoke(cmd, args ?? {}) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export function transformCallback(callback: NativeCallback, once = false): number {
  return bridge().transformCallback(callback, once);
}

export function unregisterCallback(id: number): void {
  window.__MIRN_IPC__?.unregisterCallback(id);
}

export function osInfo(): OsInfo | undefined {
  return window.__MIRN_IPC__?.os;
}
