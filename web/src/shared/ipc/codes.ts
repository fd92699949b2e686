// Generated from src/bridge/commands.json by src/bridge/gen_commands.py. Do not edit.
// The codes a command refuses with or a record carries, shared with the native core.

/** Answered by preview_data_export, save_data_export. The rejection of the bare invoke carries the code as is. */
export const DATA_EXPORT_ERROR_CODES = ["read", "tooLarge", "dictionaryUnavailable", "changed", "busy", "exists", "invalidPath", "write", "unsupported"] as const;
export type DataExportError = (typeof DATA_EXPORT_ERROR_CODES)[number];

/** Answered by send_feedback. The form shows each under help.feedback.errors. */
export const FEEDBACK_ERROR_CODES = ["invalid", "signedOut", "rateLimited", "network", "server"] as const;
export type FeedbackError = (typeof FEEDBACK_ERROR_CODES)[number];

/** Answered by change_binding. Refused as hotkey:<code>. The key panel shows each under settings.hotkey.errors; check_hotkey's reject verdict carries the same codes bare. */
export const HOTKEY_ERROR_PREFIX = "hotkey:";
export const HOTKEY_ERROR_CODES = ["invalid", "mouse", "cancel-key", "caps-lock", "typing-key", "system-shortcut", "in-use", "fn-unavailable"] as const;
export type HotkeyError = (typeof HOTKEY_ERROR_CODES)[number];

/** Carried by HotkeyCheck. A warn verdict's code; the key panel shows each under settings.hotkey.warnings. */
export const HOTKEY_WARNING_CODES = ["shift", "busy-modifier", "fkey-needs-fn", "keyed-secure-input"] as const;
export type HotkeyWarningCode = (typeof HOTKEY_WARNING_CODES)[number];

/** Answered by start_olvo_keys_recording. Secure Input is on: the recorder could not hear the keys. */
export const KEY_RECORDING_ERROR_CODES = ["secure-input-active"] as const;
export type KeyRecordingError = (typeof KEY_RECORDING_ERROR_CODES)[number];

/** Answered by notes_list, notes_create, notes_update, notes_set_pinned, notes_delete. full: creating is refused at the most notes; too_long: above the most characters; io: the store could not be read or written. */
export const NOTE_ERROR_CODES = ["full", "too_long", "not_found", "io"] as const;
export type NoteError = (typeof NOTE_ERROR_CODES)[number];

/** Answered by get_pet_companion, pet_companion_action. The service's own garden codes, passed on, and the client's for what the service did not answer. */
export const PET_GARDEN_ERROR_CODES = ["pet_unavailable", "pet_disabled", "pet_verification_required", "pet_invalid", "pet_limit", "suspended", "pet_network", "logged_out", "unauthorized", "pet_account_changed"] as const;
export type PetGardenError = (typeof PET_GARDEN_ERROR_CODES)[number];

/** Carried by PetSummonResult. Why summon_pet did not show the pet: the dictation, no compositing, the organisation's rule, the hiding reason, or the summon's own end. */
export const PET_SUMMON_REASON_CODES = ["recording", "unsupported", "mdm", "locked", "mirror", "display", "fullscreen", "call", "save_failed", "superseded", "timeout", "no_room"] as const;
export type PetSummonReasonCode = (typeof PET_SUMMON_REASON_CODES)[number];

/** Carried by QueueItem. A queued dictation's state, null when none. */
export const QUEUE_STATE_CODES = ["recording", "processing", "failed", "operation_limit"] as const;
export type QueueStateCode = (typeof QUEUE_STATE_CODES)[number];
