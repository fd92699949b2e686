import { invoke, osInfo } from "../bridge/ipc";

/** The system locale as a BCP 47 tag, or null when the system has none. */
export function locale(): Promise<string | null> {
  return invoke<string | null>("plugin:os|locale");
}

/** The operating system's name ("macos" for the shipped app); empty before the shell set it. */
export function platform(): string {
  return osInfo()?.platform ?? "";
}

export function osVersion(): string {
  return osInfo()?.version ?? "";
}
