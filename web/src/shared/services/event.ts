import { invoke, transformCallback, unregisterCallback } from "../bridge/ipc";

/** An event as a listener receives it; pages read only `payload`. */
export interface MirnEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T> = (event: MirnEvent<T>) => void;
export type UnlistenFn = () => void;

async function unlisten(event: string, eventId: number, handlerId: number): Promise<void> {
  unregisterCallback(handlerId);
  await invoke("plugin:event|unlisten", { event, eventId });
}

/** Subscribes to `event` from any sender; the promise gives the unsubscribe function. */
export async function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const handlerId = transformCallback((raw) => handler(raw as MirnEvent<T>));
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", {
      event,
      target: { kind: "Any" },
      handler: handlerId,
    });
  } catch (error) {
    unregisterCallback(handlerId);
    throw error;
  }
  return () => {
    void unlisten(event, eventId, handlerId).catch(() => undefined);
  };
}

/** Like `listen`, but the handler runs for the first event only. */
export async function once<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  let unlistenFn: UnlistenFn | undefined;
  let fired = false;
  // Declared before the subscription exists: an event may arrive before it is assigned.
  // eslint-disable-next-line prefer-const
  unlistenFn = await listen<T>(event, (received) => {
    if (fired) {
      return;
    }
    fired = true;
    unlistenFn?.();
    handler(received);
  });
  if (fired) {
    unlistenFn();
  }
  return unlistenFn;
}

/** Sends an event to every listener, this page's own included. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>("plugin:event|emit", { event, payload });
}
