// The overlay page's events. A page that loads late, after the native side began a capsule
// show or sent the pet's frame, would never learn of them: so the page first listens, then
// reads what it was sent so far and applies that through the same handlers, and only then
// follows the events. The native side answers the read in event order: what reaches the
// page before the answer is already in it and is dropped, what comes after is applied.
import { useEffect, useRef } from "react";
import type { TypedEvent } from "../shared/ipc/events";
import type { OverlayState } from "../shared/ipc/types";
import type { UnlistenFn } from "../shared/services/event";

type Handler = (payload: unknown) => void;

export class OverlayFeed {
  private readonly handlers = new Map<string, Handler>();
  private readonly listening = new Map<string, Promise<UnlistenFn | undefined>>();
  private live = false;
  private run = 0;

  /** Makes `handler` the page's handler of `event`; the returned function removes it. */
  handle<P>(event: TypedEvent<P>, handler: (payload: P) => void): () => void {
    const own: Handler = (payload) => handler(payload as P);
    this.handlers.set(event.name, own);
    if (!this.listening.has(event.name)) {
      const registration = event
        .listen((received) => {
          if (this.live) this.handlers.get(event.name)?.(received.payload);
        })
        .catch((error: unknown) => {
          console.error(`Failed to listen to ${event.name}:`, error);
          return undefined;
        });
      this.listening.set(event.name, registration);
    }
    return () => {
      if (this.handlers.get(event.name) === own) this.handlers.delete(event.name);
    };
  }

  /**
   * Once every handler listens, reads the events sent so far, applies them in order and
   * follows the events from then on. Resolves true when it went live, false when stopped.
   */
  async start(read: () => Promise<OverlayState>): Promise<boolean> {
    const run = ++this.run;
    this.live = false;
    await Promise.all(this.listening.values());
    if (run !== this.run) return false;
    // A failed read leaves nothing to catch up on: the page follows the events from now.
    const state = await read().catch(() => null);
    if (run !== this.run) return false;
    const sent = Array.isArray(state?.events) ? state.events : [];
    for (const entry of sent) {
      if (!Array.isArray(entry) || typeof entry[0] !== "string") continue;
      try {
        this.handlers.get(entry[0])?.(entry[1]);
      } catch (error: unknown) {
        // One unreadable event must not keep the page from following the rest.
        console.error(`Failed to apply ${entry[0]}:`, error);
      }
    }
    this.live = true;
    return true;
  }

  /** Stops following: the listeners go; a later start listens again. */
  stop(): void {
    this.run += 1;
    this.live = false;
    for (const registration of this.listening.values()) void registration.then((unlisten) => unlisten?.());
    this.listening.clear();
  }
}

/** Like useEvent, through the page's feed: the newest handler is always the one called. */
export function useFeed<P>(feed: OverlayFeed, event: TypedEvent<P>, handler: (payload: P) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => feed.handle(event, (payload) => latest.current(payload)), [feed, event]);
}
