import { invoke } from "../bridge/ipc";

/** The application's version text, e.g. "4.0.0". */
export function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}
