import { invoke } from "../bridge/ipc";

export function checkMicrophonePermission(): Promise<boolean> {
  return invoke<boolean>("plugin:macos-permissions|check_microphone_permission");
}

export function requestMicrophonePermission(): Promise<void> {
  return invoke<void>("plugin:macos-permissions|request_microphone_permission");
}

export function requestAccessibilityPermission(): Promise<void> {
  return invoke<void>("plugin:macos-permissions|request_accessibility_permission");
}
