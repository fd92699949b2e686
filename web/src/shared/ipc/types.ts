// Generated from src/bridge/commands.json by src/bridge/gen_commands.py. Do not edit.
// Named types the commands and typed events carry.
import type { HotkeyError, HotkeyWarningCode, PetSummonReasonCode, QueueStateCode } from "./codes";

export type AccountStatus = { me: Me | null; online: boolean };
export type AppSettings = { settings_schema_version: number; bindings: Record<string, { id: string; name: string; description: string; default_binding: string; current_binding: string }>; shortcut_activation: ShortcutActivation; hold_threshold_ms: number; audio_feedback: boolean; audio_feedback_volume: number | null; sound_theme: "marimba" | "pop" | "custom"; start_hidden: boolean; autostart_enabled: boolean; autostart_default_done: boolean; update_checks_enabled: boolean; show_whats_new_on_update: boolean; whats_new_last_seen_version: string; onboarding_completed: boolean; always_on_microphone: boolean; selected_microphone: string | null; selected_channel: number | null; clamshell_microphone: string | null; selected_output_device: string | null; overlay_position: "top" | "bottom"; debug_mode: boolean; log_level: LogLevel; custom_words: string[]; history_limit: number; recording_retention_period: "never" | "preserve_limit" | "day1" | "days3" | "days7" | "weeks2" | "months3"; history_enabled: boolean; paste_method: "ctrl_v" | "direct" | "none" | "shift_insert" | "ctrl_shift_v" | "external_script"; clipboard_handling: "dont_modify" | "copy_to_clipboard"; auto_submit: boolean; auto_submit_key: "enter" | "ctrl_enter" | "cmd_enter"; mute_while_recording: boolean; paste_last_enabled: boolean; learn_from_edits: boolean; voice_command_enabled: boolean; context_aware: boolean; notes_hotkey_enabled: boolean; polish_off: boolean; append_trailing_space: boolean; app_language: string; theme: "system" | "light" | "dark"; experimental_enabled: boolean; lazy_stream_close: boolean; keyboard_implementation: "gtk" | "olvo_keys"; show_tray_icon: boolean; paste_delay_ms: number; paste_delay_after_ms: number; reliable_paste: boolean; typing_tool: "auto" | "wtype" | "kwtype" | "dotool" | "ydotool" | "xdotool"; external_script_path: string | null; extra_recording_buffer_ms: number; vad_enabled: boolean; overlay_style: "none" | "minimal" | "live"; overlay_mascot: OverlayMascot; mascot_style: MascotStyle; buddy_mood: BuddyMood; buddy_progress: { seen: Record<string, string[]>; fresh: string[]; days: number; last_day: string }; dictation_stats: { words: number; dictations: number; speak_ms: number }; dictation_days: { words: Record<string, number> }; pet_roam: PetRoamSettings };
export type AudioDevice = { index: string; name: string; is_default: boolean };
export type AutostartState = "on" | "off" | "needs_approval" | "move_to_applications" | "dev_build" | "failed";
export type AxStateEvent = { trusted: boolean };
export type BindingResponse = { success: boolean; binding: AppSettings["bindings"][string] | null; error: string | null };
export type BuddyMood = "calm" | "normal" | "wild";
export type CustomSounds = { start: boolean; stop: boolean };
export type DataExportOutcome = "saved" | "cancelled";
export type DataExportPreview = { fingerprint: string; notes: number; snippets: number; dictionary: number; history: number; includeHistory: boolean; historyHasMore: boolean; historyLimit: number };
export type DayWords = { day: string; words: number };
export type DictEntry = { term: string; heard?: string[] };
export type DictationSummary = { words: number; dictations: number; wpm: number | null; saved_secs: number; speak_ms: number; streak: number; days: DayWords[] };
export type GoogleResult = { me: Me; attached: boolean };
export type HistoryEntry = { id: number; file_name: string; timestamp: number; saved: boolean; title: string; /** What Soniox heard (W5), or for older rows the pasted text. */ transcription_text: string; /** The pasted text when polish changed it (or a word fix, FR-66). */ post_processed_text: string | null; post_process_prompt: string | null; post_process_requested: boolean };
export type HistoryUpdatePayload = { action: "added" | "updated"; entry: HistoryEntry } | { action: "deleted" | "toggled"; id: number };
export type HotkeyCheck = { normalized: string; verdict: "ok" | "warn" | "reject"; code: HotkeyError | HotkeyWarningCode | null };
export type ImplementationChangeResult = { success: boolean; reset_bindings: string[] };
export type KeyEvent = { modifiers: string[]; key: string | null; is_key_down: boolean; hotkey_string: string };
export type KeyboardDiagnosticReport = { secure_input_enabled: boolean; culprit_pid: number; culprit_name: string | null; key_down: number; key_up: number; flags_changed: number; mouse: number; duration_ms: number };
export type LogLevel = "trace" | "debug" | "info" | "warn" | "error";
export type MascotStyle = { body: string; accent: string; accessories: string[]; name: string; pixels: string[]; face: [number, number] };
export type Me = { now: string; email?: string | null; dictionary?: DictEntry[]; min_version: string; email_verified?: boolean };
export type Note = { id: string; text: string; pinned: boolean; /** Unix milliseconds. */ created_at: number; updated_at: number };
export type OverlayCopy = [preview: string, copyable: boolean] | null;
export type OverlayMascot = "classic" | "mic" | "cat" | "ghost" | "bot" | "custom";
export type OverlayState = { events: [name: string, payload: unknown][] };
export type PaginatedHistory = { entries: HistoryEntry[]; has_more: boolean };
export type PasteFailReason = "no_receipt" | "secure_field" | "no_text_field" | "no_accessibility";
export type PermissionAccess = "allowed" | "denied" | "unknown";
export type PermissionsReport = { mic: "granted" | "not_determined" | "denied" | "restricted"; accessibility: boolean; hotkey_ready: boolean };
export type PetBlocked = { id: string; name: string };
export type PetBubble = { w: number; h: number };
export type PetBucket = "0" | "1-5" | "6+";
export type PetCorner = { right: boolean; top: boolean };
export type PetCpuBucket = "lt1" | "1to3" | "gt3";
export type PetDiscovery = { id: string; kind: string; title_th: string; title_en: string; earned_at: string };
export type PetEdge = "bottom" | "right" | "top" | "left";
export type PetExtrasProgress = { id: string; done: number; total: number };
export type PetFlag = "done" | "needs_you";
export type PetInvitation = { id: string; pet: PetPublic | null; expires_at: string };
export type PetPose = "sit" | "wait" | "walk" | "sleep" | "flag" | "nod" | "play" | "petting" | "feed" | "highfive" | "dance" | "fidget" | "cheer" | "hello" | "rarest" | "wake";
export type PetProgress = { usage_ms: number; usage_count: number; level: number; level_progress_percent: number; discoveries: PetDiscovery[] };
export type PetPublic = { id: string; name: string; buddy: string; style: MascotStyle; level?: number };
/** Why a roaming pet is out of sight right now */
export type PetRoamHidden = "locked" | "mirror" | "display" | "fullscreen" | "call" | "tray";
export type PetRoamLook = { side: string };
/** How lively the walks are */
export type PetRoamMode = "calm" | "office" | "home" | "wild";
/** Why the pet stays in the capsule when it is off for lack of room */
export type PetRoamNoRoom = "small";
/** Why the pet cannot roam at all */
export type PetRoamOff = "user" | "kill" | "mdm" | "no_room" | "unsupported" | "crash";
export type PetRoamReason = "user" | "kill" | "mdm" | "no_room";
export type PetRoamRender = { visible: boolean; pose: PetPose; seq: number; flip: boolean; flag: PetFlag | null; calm: boolean; heart: boolean; cell: number; hop: number; size: number; edge: PetEdge; corner: PetCorner; character: string; style: string; aura: number; bubble: PetBubble | null; shuffle: boolean; step_ms: number };
/** The user's pet choices, the pet_roam value of the settings; a missing key takes its default */
export type PetRoamSettings = { enabled: boolean; mode: PetRoamMode; character: string; hide_on_call: boolean; hook: boolean; card_dismissed: boolean; size: number; buddy: boolean; hide_in_capture: boolean; style: string };
export type PetRoamState = "on" | "off";
/** What the pet is doing and why; snoozed_until_ms is left out without a pause */
export type PetRoamStatus = { supported: boolean; roaming: boolean; off: PetRoamOff | null; no_room: PetRoamNoRoom | null; hidden: PetRoamHidden | null; snoozed_until_ms?: number; mic_rule: boolean; hook_claude: string; hook_codex: string; hook_seen: boolean };
export type PetSnapshot = { pet: PetPublic; progress: PetProgress; social: PetSocial; server_day: string };
export type PetSocial = { available: boolean; enabled: boolean; verified: boolean; code: string | null; friends: PetPublic[]; incoming: PetInvitation[]; outgoing: PetInvitation[]; waves: PetWave[]; blocked: PetBlocked[] };
/** The answer of summon_pet: shown once the overlay confirmed it drew the pet, else the reason */
export type PetSummonResult = { request_id: string; shown: boolean; reason: PetSummonReasonCode | null };
export type PetWave = { id: string; pet: PetPublic; created_at: string };
export type QueueItem = { id: string; /** Stable identity of the dictation across attempts and restarts; absent in older records, where the id takes its place. */ operation_id?: string | null; /** Session to name as `retry_of` on the next attempt (null = never reserved). */ retry_of: string | null; /** Local only; sent to /api/polish like a live utterance (never stored server-side). */ app_bundle_id: string | null; /** Unix seconds. */ recorded_at: number; attempts: number; /** Unix seconds of the next automatic attempt. */ next_at: number; /** The history row, marked "รอถอด" in the UI, that receives the text. */ history_id: number | null; /** null, "recording" (still being recorded), "processing" (the live pipeline works on it), "failed" (an attempt failed) or "operation_limit" (blocked; never retried automatically). */ last_error: QueueStateCode | null };
export type RecordingError = { error_type: "microphone_permission_denied" | "no_input_device" | "unknown"; detail: string };
export type RecordingLimitEvent = { remaining_s: number };
export type RecoveryStatus = { active: number; pending: number; failed: number; blocked: number; expires_at: number | null };
export type RetryQueueEvent = { items: QueueItem[] };
export type RetryResult = "ok" | "failed" | "expired" | "deleted";
export type SecureInputStatus = { enabled: boolean; sustained: boolean; culprit_pid: number | null; culprit_name: string | null; fallback_active: boolean; covered_bindings: string[]; degraded_bindings: string[]; uncovered_bindings: string[]; recorder_blocked: boolean };
export type SettingsChanged = { setting: keyof AppSettings; value?: unknown };
export type SettingsPane = "Microphone" | "Accessibility" | "Notifications" | "LoginItems" | "Keyboard";
export type ShortcutActivation = "toggle" | "push_to_talk" | "hold_or_toggle";
export type Snippet = { trigger: string; text: string };
export type StreamPhaseEvent = { phase: "listening" | "working"; kind: "transcribing" | "polishing" | null };
export type StreamTextEvent = { committed: string; tentative: string };
export type Suggestion = { wrong: string; right: string };
export type TelemetryEvent = { name: "dictation_timing"; props: { audio_ms: number; audio_saved_ms?: number | null; processing_ms: number; text_saved_ms?: number | null } } | { name: "app_first_launch"; props?: null } | { name: "first_paste"; props?: null } | { name: "onboarding_step"; props: { step: number; of: number } } | { name: "perm_mic_granted"; props?: null } | { name: "perm_ax_granted"; props?: null } | { name: "ax_skipped"; props?: null } | { name: "ax_revoked"; props?: null } | { name: "secure_field_blocked"; props?: null } | { name: "paste_failed"; props: { reason: PasteFailReason } } | { name: "chord_cancel"; props?: null } | { name: "app_switched_before_paste"; props?: null } | { name: "stt_retry"; props: { result: RetryResult } } | { name: "raw_copy"; props?: null } | { name: "crash"; props: { hash: string; version: string } } | { name: "unclean_exit"; props: { version: string } } | { name: "pet_roam"; props: { state: PetRoamState; reason: PetRoamReason } } | { name: "pet_daily"; props: { petted: PetBucket; hides_auto: PetBucket; hides_manual: PetBucket; hook_seen: boolean; main_cpu_bucket: PetCpuBucket } };
export type WindowsMicrophonePermissionStatus = { supported: boolean; overall_access: PermissionAccess; device_access: PermissionAccess; app_access: PermissionAccess; desktop_app_access: PermissionAccess };
