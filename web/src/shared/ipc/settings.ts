// Generated from src/bridge/commands.json by src/bridge/gen_commands.py. Do not edit.
import { commands, type Result } from "./commands";
import type * as T from "./types";

type Setter = (value: never) => Promise<Result<unknown>>;

const deviceArgument = (value: string | null | undefined) => (value === "Default" || value === null || value === undefined ? "default" : value);

/** The command that changes each setting the settings store sends. */
export const SETTING_SETTERS = {
  always_on_microphone: (value: boolean) => commands.updateMicrophoneMode(value),
  app_language: (value: string) => commands.changeAppLanguageSetting(value),
  append_trailing_space: (value: boolean) => commands.changeAppendTrailingSpaceSetting(value),
  audio_feedback: (value: boolean) => commands.changeAudioFeedbackSetting(value),
  audio_feedback_volume: (value: number) => commands.changeAudioFeedbackVolumeSetting(value),
  auto_submit: (value: boolean) => commands.changeAutoSubmitSetting(value),
  auto_submit_key: (value: string) => commands.changeAutoSubmitKeySetting(value),
  autostart_enabled: (value: boolean) => commands.changeAutostartSetting(value),
  buddy_mood: (value: T.BuddyMood) => commands.changeBuddyMoodSetting(value),
  clamshell_microphone: (value: string | null) => commands.setClamshellMicrophone(deviceArgument(value)),
  clipboard_handling: (value: string) => commands.changeClipboardHandlingSetting(value),
  context_aware: (value: boolean) => commands.changeContextAwareSetting(value),
  custom_words: (value: string[]) => commands.updateCustomWords(value),
  debug_mode: (value: boolean) => commands.changeDebugModeSetting(value),
  experimental_enabled: (value: boolean) => commands.changeExperimentalEnabledSetting(value),
  external_script_path: (value: string | null | undefined) => commands.changeExternalScriptPathSetting(value ?? null),
  extra_recording_buffer_ms: (value: number) => commands.changeExtraRecordingBufferSetting(value),
  history_enabled: (value: boolean) => commands.setHistoryEnabled(value),
  hold_threshold_ms: (value: number) => commands.changeHoldThresholdMsSetting(value),
  lazy_stream_close: (value: boolean) => commands.changeLazyStreamCloseSetting(value),
  learn_from_edits: (value: boolean) => commands.changeLearnFromEditsSetting(value),
  log_level: (value: T.LogLevel) => commands.setLogLevel(value),
  mascot_style: (value: T.MascotStyle) => commands.changeMascotStyleSetting(value),
  mute_while_recording: (value: boolean) => commands.changeMuteWhileRecordingSetting(value),
  notes_hotkey_enabled: (value: boolean) => commands.changeNotesHotkeyEnabledSetting(value),
  overlay_mascot: (value: T.OverlayMascot) => commands.changeOverlayMascotSetting(value),
  overlay_position: (value: string) => commands.changeOverlayPositionSetting(value),
  overlay_style: (value: string) => commands.changeOverlayStyleSetting(value),
  paste_delay_after_ms: (value: number) => commands.changePasteDelayAfterMsSetting(value),
  paste_delay_ms: (value: number) => commands.changePasteDelayMsSetting(value),
  paste_last_enabled: (value: boolean) => commands.changePasteLastEnabledSetting(value),
  paste_method: (value: string) => commands.changePasteMethodSetting(value),
  pet_roam: (value: T.PetRoamSettings) => commands.changePetRoamSetting(value),
  polish_off: (value: boolean) => commands.changePolishOffSetting(value),
  reliable_paste: (value: boolean) => commands.changeReliablePasteSetting(value),
  selected_channel: (value: number | null | undefined) => commands.setSelectedChannel(value ?? null),
  selected_microphone: (value: string | null) => commands.setSelectedMicrophone(deviceArgument(value)),
  selected_output_device: (value: string | null) => commands.setSelectedOutputDevice(deviceArgument(value)),
  shortcut_activation: (value: T.ShortcutActivation) => commands.changeShortcutActivationSetting(value),
  show_tray_icon: (value: boolean) => commands.changeShowTrayIconSetting(value),
  sound_theme: (value: string) => commands.changeSoundThemeSetting(value),
  start_hidden: (value: boolean) => commands.changeStartHiddenSetting(value),
  theme: (value: string) => commands.changeThemeSetting(value),
  typing_tool: (value: string) => commands.changeTypingToolSetting(value),
  update_checks_enabled: (value: boolean) => commands.changeUpdateChecksSetting(value),
  vad_enabled: (value: boolean) => commands.changeVadEnabledSetting(value),
  voice_command_enabled: (value: boolean) => commands.changeVoiceCommandEnabledSetting(value),
} satisfies { [K in keyof T.AppSettings]?: Setter };
