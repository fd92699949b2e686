// Generated from src/bridge/commands.json by src/bridge/gen_commands.py. Do not edit.
// Named types the commands and typed events carry. A type whose owner has not
// described it yet is `unknown`.

export type AccountStatus = { me: Me | null; online: boolean };
export type AppSettings = unknown;
export type AudioDevice = { index: string; name: string; is_default: boolean };
export type AutostartState = unknown;
export type AxStateEvent = { trusted: boolean };
export type BindingResponse = unknown;
export type BuddyMood = unknown;
export type CustomSounds = { start: boolean; stop: boolean };
export type DataExportOutcome = unknown;
export type DataExportPreview = unknown;
export type DictEntry = { term: string; heard?: string[] };
export type DictationSummary = unknown;
export type GoogleResult = { me: Me; attached: boolean };
export type HistoryEntry = { id: number; file_name: string; timestamp: number; saved: boolean; title: string; /** What Soniox heard (W5), or for older rows the pasted text. */ transcription_text: string; /** The pasted text when polish changed it (or a word fix, FR-66). */ post_processed_text: string | null; post_process_prompt: string | null; post_process_requested: boolean };
export type HistoryUpdatePayload = { action: "added" | "updated"; entry: HistoryEntry } | { action: "deleted" | "toggled"; id: number };
export type HotkeyCheck = unknown;
export type ImplementationChangeResult = unknown;
export type KeyboardDiagnosticReport = unknown;
export type LogLevel = unknown;
export type MascotStyle = unknown;
export type Me = { now: string; email?: string | null; dictionary?: DictEntry[]; min_version: string; email_verified?: boolean };
export type Note = unknown;
export type OverlayMascot = unknown;
export type PaginatedHistory = { entries: HistoryEntry[]; has_more: boolean };
export type PermissionAccess = "allowed" | "denied" | "unknown";
export type PermissionsReport = unknown;
export type PetRoamRender = { visible: boolean; pose: string; seq: number; flip: boolean; flag: "done" | "needs_you" | null; calm: boolean; heart: boolean; cell: number; hop: number; size: number; edge: "bottom" | "right" | "top" | "left"; corner: { right: boolean; top: boolean }; character: string; style: string; aura: number; bubble: { w: number; h: number } | null; shuffle: boolean; step_ms: number };
export type PetRoamSettings = unknown;
export type PetRoamStatus = unknown;
export type PetSnapshot = unknown;
export type PetSummonResult = unknown;
export type QueueItem = unknown;
export type RecordingLimitEvent = { remaining_s: number };
export type RecoveryStatus = unknown;
export type RetryQueueEvent = { items: QueueItem[] };
export type SecureInputStatus = unknown;
export type SettingsPane = unknown;
export type ShortcutActivation = unknown;
export type Snippet = unknown;
export type StreamPhaseEvent = { phase: "listening" | "working"; kind: "transcribing" | "polishing" | null };
export type StreamTextEvent = { committed: string; tentative: string };
export type Suggestion = unknown;
export type TelemetryEvent = unknown;
export type WindowsMicrophonePermissionStatus = { supported: boolean; overall_access: PermissionAccess; device_access: PermissionAccess; app_access: PermissionAccess; desktop_app_access: PermissionAccess };
