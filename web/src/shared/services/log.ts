import type { TypedEvent } from "../ipc/events";
import { emit, listen, once } from "./event";

/** One record of the application log, as the log plugin forwards it while debug mode is on. */
export interface LogRecord {
  /** 1 trace, 2 debug, 3 info, 4 warn, 5 error. */
  level: number;
  message: string;
}

const LOG_EVENT = "log://log";

/** The log plugin's event, in the form the pages' event hook takes. */
export const logEvent: TypedEvent<LogRecord> = {
  name: LOG_EVENT,
  listen: (handler) => listen<LogRecord>(LOG_EVENT, handler),
  once: (handler) => once<LogRecord>(LOG_EVENT, handler),
  emit: (payload) => emit(LOG_EVENT, payload),
};
