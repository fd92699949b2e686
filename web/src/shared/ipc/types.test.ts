import { describe, expect, it } from "vitest";
import type * as T from "./types";

const binding = (id: string, name: string, description: string, key: string) => ({
  id,
  name,
  description,
  default_binding: key,
  current_binding: key,
});

// The first-run record as get_default_settings sends it. The type checker holds it to
// the exported description: a key missing, extra or of the wrong kind fails the build.
const FIRST_RUN: T.AppSettings = {
  settings_schema_version: 5,
  bindings: {
    transcribe: binding("transcribe", "Transcribe", "Converts your speech into text.", "option_right"),
    cancel: binding("cancel", "Cancel", "Cancels the current recording.", "escape"),
    transcribe_2: binding("transcribe_2", "Extra dictation key", "Another key that starts dictation.", ""),
    transcribe_3: binding("transcribe_3", "Extra dictation key", "Another key that starts dictation.", ""),
    open_notes: binding("open_notes", "Open notes", "Opens mirn's notes.", "ctrl+command+n"),
    command: binding("command", "Voice command", "Edits the selected text by voice.", "command_right"),
    paste_last: binding("paste_last", "Paste last", "Pastes the latest dictation again.", "ctrl+command+v"),
  },
  shortcut_activation: "hold_or_toggle",
  hold_threshold_ms: 300,
  audio_feedback: false,
  audio_feedback_volume: 1.0,
  sound_theme: "marimba",
  start_hidden: false,
  autostart_enabled: false,
  autostart_default_done: false,
  update_checks_enabled: true,
  show_whats_new_on_update: true,
  whats_new_last_seen_version: "4.0.0",
  onboarding_completed: false,
  always_on_microphone: false,
  selected_microphone: null,
  selected_channel: null,
  clamshell_microphone: null,
  selected_output_device: null,
  overlay_position: "bottom",
  debug_mode: false,
  log_level: "debug",
  custom_words: [],
  history_limit: 5,
  recording_retention_period: "days7",
  history_enabled: true,
  paste_method: "ctrl_v",
  clipboard_handling: "dont_modify",
  auto_submit: false,
  auto_submit_key: "enter",
  mute_while_recording: false,
  paste_last_enabled: true,
  learn_from_edits: false,
  voice_command_enabled: false,
  context_aware: false,
  notes_hotkey_enabled: false,
  polish_off: false,
  append_trailing_space: false,
  app_language: "th",
  theme: "system",
  experimental_enabled: false,
  lazy_stream_close: false,
  keyboard_implementation: "olvo_keys",
  show_tray_icon: true,
  paste_delay_ms: 60,
  paste_delay_after_ms: 60,
  reliable_paste: true,
  typing_tool: "auto",
  external_script_path: null,
  extra_recording_buffer_ms: 200,
  vad_enabled: true,
  overlay_style: "live",
  overlay_mascot: "mic",
  mascot_style: { body: "", accent: "", accessories: [], name: "", pixels: [], face: [2, 4] },
  buddy_mood: "normal",
  buddy_progress: { seen: {}, fresh: [], days: 0, last_day: "" },
  dictation_stats: { words: 0, dictations: 0, speak_ms: 0 },
  dictation_days: { words: {} },
  pet_roam: {
    enabled: true,
    mode: "office",
    character: "real-orange",
    hide_on_call: true,
    hook: false,
    card_dismissed: false,
    size: 3,
    buddy: true,
    hide_in_capture: false,
    style: "chibi",
  },
};

describe("the exported settings types", () => {
  it("describe every key of the record the pages receive", () => {
    expect(Object.keys(FIRST_RUN)).toHaveLength(59);
    expect(Object.keys(FIRST_RUN.pet_roam)).toHaveLength(10);
    expect(Object.keys(FIRST_RUN.mascot_style)).toHaveLength(6);
  });

  it("name the values the setting commands take", () => {
    const levels: T.LogLevel[] = ["trace", "debug", "info", "warn", "error"];
    const activations: T.ShortcutActivation[] = ["toggle", "push_to_talk", "hold_or_toggle"];
    const mascots: T.OverlayMascot[] = ["classic", "mic", "cat", "ghost", "bot", "custom"];
    const moods: T.BuddyMood[] = ["calm", "normal", "wild"];
    expect(levels).toContain(FIRST_RUN.log_level);
    expect(activations).toContain(FIRST_RUN.shortcut_activation);
    expect(mascots).toContain(FIRST_RUN.overlay_mascot);
    expect(moods).toContain(FIRST_RUN.buddy_mood);
  });
});
