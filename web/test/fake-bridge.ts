// The fake native side of the pages' bridge. `installFakeBridge` is self-contained so
// that the page harness can ship its source into the page before any page script runs;
// unit tests call it directly on a stand-in window.

export interface FakeBridgeConfig {
  label: string;
  os: { platform: string; version: string };
}

/** How the fake hands a call to the test's command table. */
export type FakeAnswer = { resolve: unknown } | { reject: unknown };
export type FakeSend = (cmd: string, args: unknown) => Promise<FakeAnswer>;

/** What the test side can do to the page: deliver events and channel frames. */
export interface FakeBridgeControl {
  emit(event: string, payload: unknown): void;
  callback(id: number, payload: unknown): void;
}

export function installFakeBridge(target: object, config: FakeBridgeConfig, send: FakeSend): FakeBridgeControl {
  type Callback = (payload: unknown) => void;
  const callbacks = new Map<number, Callback>();
  const listeners = new Map<number, { event: string; handler: number }>();
  let nextCallback = 1;

  const runCallback = (id: number, payload: unknown) => {
    const callback = callbacks.get(id);
    if (callback) {
      callback(payload);
    }
  };
  const deliverTo = (event: string, payload: unknown) => {
    for (const [id, listener] of [...listeners]) {
      if (listener.event === event) {
        runCallback(listener.handler, { event, id, payload });
      }
    }
  };

  const ipc = {
    os: config.os,
    transformCallback(callback: Callback, once = false): number {
      const id = nextCallback++;
      callbacks.set(id, (payload) => {
        if (once) {
          callbacks.delete(id);
        }
        callback(payload);
      });
      return id;
    },
    unregisterCallback(id: number): void {
      callbacks.delete(id);
    },
    async invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
      // The wire carries JSON only: channels and other objects travel in their JSON form.
      const wireArgs = JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>;
      const answer = await send(cmd, wireArgs);
      if ("reject" in answer) {
        throw answer.reject;
      }
      if (cmd === "plugin:event|listen") {
        listeners.set(answer.resolve as number, {
          event: wireArgs.event as string,
          handler: wireArgs.handler as number,
        });
      } else if (cmd === "plugin:event|unlisten") {
        listeners.delete(wireArgs.eventId as number);
      } else if (cmd === "plugin:event|emit") {
        deliverTo(wireArgs.event as string, wireArgs.payload);
      }
      return answer.resolve;
    },
  };
  Object.defineProperty(target, "__MIRN_IPC__", { value: ipc, configurable: false, writable: false });
  const control: FakeBridgeControl = { emit: deliverTo, callback: runCallback };
  Object.defineProperty(target, "__MIRN_FAKE__", { value: control });
  return control;
}
