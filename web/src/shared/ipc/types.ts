// Generated from src/bridge/commands.json by src/bridge/gen_commands.py. Do not edit.
// Named types the commands and typed events carry. A type whose owner has not
// described it yet is `unknown`.

export type AccountStatus = { me: Me | null; online: boolean };
export type AppSettings = { settings_schema_version: number; bindings: Record<string, { id: string; name: string; description: string; default_binding: string; current_binding: string }>; shortcut_activation: ShortcutActivation; hold_threshold_ms: number; audio_feedback: boolean; audio_feedback_volume: number | null; sound_theme: "marimba" | "pop" | "custom"; start_hidden: boolean; autostart_enabled: boolean; autostart_default_done: boolean; update_checks_enabled: boolean; show_whats_new_on_update: boolean; whats_new_last_seen_version: string; onboarding_completed: boolean; always_on_microphone: boolean; selected_microphone: string | null; selected_channel: number | null; clamshell_microphone: string | null; selected_output_device: string | null; overlay_position: "top" | "bottom"; debug_mode: boolean; log_level: LogLevel; custom_words: string[]; history_limit: number; recording_retention_period: "never" | "preserve_limit" | "day1" | "days3" | "days7" | "weeks2" | "months3"; history_enabled: boolean; paste_method: "ctrl_v" | "direct" | "none" | "shift_insert" | "ctrl_shift_v" | "external_script"; clipboard_handling: "dont_modify" | "copy_to_clipboard"; auto_submit: boolean; auto_submit_key: "enter" | "ctrl_enter" | "cmd_enter"; mute_while_recording: boolean; paste_last_enabled: boolean; learn_from_edits: boolean; voice_command_enabled: boolean; context_aware: boolean; notes_hotkey_enabled: boolean; polish_off: boolean; append_trailing_space: boolean; app_language: string; theme: "system" | "light" | "dark"; experimental_enabled: boolean; lazy_stream_close: boolean; keyboard_implementation: "gtk" | "olvo_keys"; show_tray_icon: boolean; paste_delay_ms: number; paste_delay_after_ms: number; reliable_paste: boolean; typing_tool: "auto" | "wtype" | "kwtype" | "dotool" | "ydotool" | "xdotool"; external_script_path: string | null; extra_recording_buffer_ms: number; vad_enabled: boolean; overlay_style: "none" | "minimal" | "live"; overlay_mascot: OverlayMascot; mascot_style: MascotStyle; buddy_mood: BuddyMood; buddy_progress: { seen: Record<string, string[]>; fresh: string[]; days: number }; dictation_stats: { words: number; dictations: number; speak_ms: number }; dictation_days: { words: Record<string, number> }; pet_roam: PetRoamSettings };
export type AudioDevice = { index: string; name: string; is_default: boolean };
export type AutostartState = unknown;
export type AxStateEvent = { trusted: boolean };
export type BindingResponse = unknown;
export type BuddyMood = "calm" | "normal" | "wild";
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
export type LogLevel = "trace" | "debug" | "info" | "warn" | "error";
export type MascotStyle = { body: string; accent: string; accessories: string[]; name: string; pixels: string[]; face: [number, number] };
export type Me = { now: string; email?: string | null; dictionary?: DictEntry[]; min_version: string; email_verified?: boolean };
export type Note = unknown;
export type OverlayMascot = "classic" | "mic" | "cat" | "ghost" | "bot" | "custom";
export type PaginatedHistory = { entries: HistoryEntry[]; has_more: boolean };
export type PermissionAccess = "allowed" | "denied" | "unknown";
export type PermissionsReport = unknown;
export type PetRoamRender = { visible: boolean; pose: string; seq: number; flip: boolean; flag: "done" | "needs_you" | null; calm: boolean; heart: boolean; cell: number; hop: number; size: number; edge: "bottom" | "right" | "top" | "left"; corner: { right: boolean; top: boolean }; character: string; style: string; aura: number; bubble: { w: number; h: number } | null; shuffle: boolean; step_ms: number };
export type PetRoamSettings = { enabled: boolean; mode: "calm" | "office" | "home" | "wild"; character: string; hide_on_call: boolean; hook: boolean; card_dismissed: boolean; size: number; buddy: boolean; hide_in_capture: boolean; style: string };
export type PetRoamStatus = unknown;
export type PetSnapshot = unknown;
export type PetSummonResult = unknown;
export type QueueItem = unknown;
export type RecordingLimitEvent = { remaining_s: number };
export type RecoveryStatus = unknown;
export type RetryQueueEvent = { items: QueueItem[] };
export type SecureInputStatus = unknown;
export type SettingsPane = unknown;
export type ShortcutActivation = "toggle" | "push_to_talk" | "hold_or_toggle";
export type Snippet = unknown;
export type StreamPhaseEvent = { phase: "listening" | "working"; kind: "transcribing" | "polishing" | null };
export type StreamTextEvent = { committed: string; tentative: string };
export type Suggestion = unknown;
export type TelemetryEvent = unknown;
export type WindowsMicrophonePermissionStatus = { supported: boolean; overall_access: PermissionAccess; device_access: PermissionAccess; app_access: PermissionAccess; desktop_app_access: PermissionAccess };
