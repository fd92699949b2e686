// Generated from src/bridge/commands.json by src/bridge/gen_commands.py. Do not edit.
// The codes a command refuses with, shared with the native core.

/** Answered by preview_data_export, save_data_export. The rejection of the bare invoke carries the code as is. */
export const DATA_EXPORT_ERROR_CODES = ["read", "tooLarge", "dictionaryUnavailable", "changed", "busy", "exists", "invalidPath", "write", "unsupported"] as const;
export type DataExportError = (typeof DATA_EXPORT_ERROR_CODES)[number];

/** Answered by send_feedback. The form shows each under help.feedback.errors. */
export const FEEDBACK_ERROR_CODES = ["invalid", "signedOut", "rateLimited", "network", "server"] as const;
export type FeedbackError = (typeof FEEDBACK_ERROR_CODES)[number];

/** Answered by get_pet_companion, pet_companion_action. The service's own garden codes, passed on, and the client's for what the service did not answer. */
export const PET_GARDEN_ERROR_CODES = ["pet_unavailable", "pet_disabled", "pet_verification_required", "pet_invalid", "pet_limit", "suspended", "pet_network", "logged_out", "unauthorized", "pet_account_changed"] as const;
export type PetGardenError = (typeof PET_GARDEN_ERROR_CODES)[number];
