// Puts the generated command client on the page for the dispatch test; never shipped.
import { commands } from "../../src/shared/ipc/commands";

(window as unknown as { __mirnClient: typeof commands }).__mirnClient = commands;
