// The test side of the fake bridge: a command table answered in the test process,
// with a log of every call the pages made.
import type { FakeAnswer } from "./fake-bridge";

/** Thrown by a handler to reject the page's call with `value` (the native error value). */
export class Rejection {
  constructor(readonly value: unknown) {}
}

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
  label: string;
}

export type CommandHandler = (args: Record<string, unknown>, call: Call) => unknown;
export type CommandTable = Record<string, CommandHandler>;

export interface FakeNativeOptions {
  label: string;
  commands?: CommandTable;
  version?: string;
  locale?: string | null;
}

export class FakeNative {
  readonly calls: Call[] = [];
  private readonly table: CommandTable;
  private nextEventId = 1;

  constructor(private readonly options: FakeNativeOptions) {
    this.table = { ...this.frameworkServices(), ...options.commands };
  }

  /** The framework services every window holds; tests override any of them. */
  private frameworkServices(): CommandTable {
    return {
      "plugin:event|listen": () => this.nextEventId++,
      "plugin:event|unlisten": () => null,
      "plugin:event|emit": () => null,
      "plugin:app|version": () => this.options.version ?? "4.0.0",
      "plugin:os|locale": () => this.options.locale ?? null,
    };
  }

  async send(cmd: string, args: unknown): Promise<FakeAnswer> {
    const call: Call = { cmd, args: (args ?? {}) as Record<string, unknown>, label: this.options.label };
    this.calls.push(call);
    const handler = this.table[cmd];
    if (!handler) {
      return { reject: `Command ${cmd} not found` };
    }
    try {
      return { resolve: (await handler(call.args, call)) ?? null };
    } catch (error) {
      if (error instanceof Rejection) {
        return { reject: error.value };
      }
      throw error;
    }
  }

  callsOf(cmd: string): Call[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }
}
