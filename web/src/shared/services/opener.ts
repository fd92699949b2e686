import { invoke } from "../bridge/ipc";

/** Opens an outside address in the default program; the native side refuses schemes outside its scope. */
export function openUrl(url: string): Promise<void> {
  return invoke<void>("plugin:opener|open_url", { url });
}
