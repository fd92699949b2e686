import { transformCallback, unregisterCallback } from "./ipc";

/** What the native side sends through a channel: numbered messages, then an end marker. */
type ChannelFrame = { index: number; message: unknown } | { index: number; end: true };

/**
 * A one-shot message channel passed as a command argument. The native side may
 * deliver frames out of order; handlers see them in index order, and the channel
 * closes after the end marker.
 */
export class Channel<T> {
  readonly id: number;
  private next = 0;
  private pending = new Map<number, ChannelFrame>();
  private closed = false;

  constructor(private readonly onMessage: (message: T) => void) {
    this.id = transformCallback((frame) => this.receive(frame as ChannelFrame));
  }

  private receive(frame: ChannelFrame): void {
    if (this.closed || typeof frame?.index !== "number") {
      return;
    }
    this.pending.set(frame.index, frame);
    for (let ready = this.pending.get(this.next); ready; ready = this.pending.get(this.next)) {
      this.pending.delete(this.next);
      this.next += 1;
      if ("end" in ready) {
        this.close();
        return;
      }
      this.onMessage(ready.message as T);
    }
  }

  close(): void {
    this.closed = true;
    this.pending.clear();
    unregisterCallback(this.id);
  }

  toJSON(): { __channel: number } {
    return { __channel: this.id };
  }
}
