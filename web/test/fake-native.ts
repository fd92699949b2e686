// The test side of the fake bridge: a command table answered in the test process,
// with a log of every call the pages made.
import manifest from "../../src/bridge/commands.json" with { type: "json" };
import grants from "../../src/capabilities/grants.json" with { type: "json" };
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

// The application commands and the windows that may invoke each, from the manifest the
// native dispatch and the pages' client are generated from.
const APP_COMMANDS = new Map<string, readonly string[]>(
  manifest.commands.map((c) => [c.name, (c as { windows?: string[] }).windows ?? manifest.windows]),
);

function globMatch(pattern: string, text: string): boolean {
  const escaped = pattern.split("*").map((part) => part.replace(/[.+?^${}()|[\]\\]/g, "\\$&"));
  return new RegExp(`^${escaped.join(".*")}$`, "s").test(text);
}

/**
 * The native side's permission check of framework and plugin services, from the same
 * grant table: the refusal text a page of window `label` receives, or undefined.
 */
export function aclRefusal(cmd: string, label: string): string | undefined {
  const match = /^plugin:([^|]+)\|(.+)$/.exec(cmd);
  if (!match) {
    const windows = APP_COMMANDS.get(cmd);
    return windows && !windows.includes(label) ? `Command ${cmd} not allowed by ACL` : undefined;
  }
  const [, plugin, command] = match;
  const group = grants.grants.find((entry) => entry.plugin === plugin && entry.commands.includes(command));
  if (group) {
    const windows = grants.windows[group.windows as keyof typeof grants.windows];
    return windows.some((pattern) => globMatch(pattern, label)) ? undefined : `Command ${cmd} not allowed by ACL`;
  }
  return grants.plugins.includes(plugin) ? `Command ${cmd} not allowed by ACL` : `Command ${cmd} not found`;
}

export class FakeNative {
  readonly calls: Call[] = [];
  private readonly table: CommandTable;
  private nextEventId = 1;

  constructor(private readonly options: FakeNativeOptions) {
    for (const cmd of Object.keys(options.commands ?? {})) {
      if (!cmd.startsWith("plugin:") && !APP_COMMANDS.has(cmd)) {
        throw new Error(`${cmd} is no command of src/bridge/commands.json`);
      }
    }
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
    const refusal = aclRefusal(cmd, call.label);
    if (refusal) {
      return { reject: refusal };
    }
    const handler = this.table[cmd];
    if (!handler) {
      // As the native dispatch answers a command whose subsystem has no handler yet.
      return { reject: APP_COMMANDS.has(cmd) ? "not_implemented" : `Command ${cmd} not found` };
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
