import { invoke } from "../bridge/ipc";

/** Restarts the app (into an installed update); resolves only if the restart fails to happen. */
export function relaunch(): Promise<void> {
  return invoke<void>("plugin:process|restart");
}
