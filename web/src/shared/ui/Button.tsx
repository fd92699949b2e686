import type { ButtonHTMLAttributes, InputHTMLAttributes } from "react";
import { Icon } from "./Icon";

export type ButtonVariant = "primary" | "primary-soft" | "secondary" | "warning" | "danger" | "danger-ghost" | "ghost";
export type ButtonSize = "sm" | "md" | "lg";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
}

export function Button({ variant = "primary", size = "md", className, type = "button", ...rest }: ButtonProps) {
  const classes = ["btn", `btn-${variant}`, `btn-${size}`, className].filter(Boolean).join(" ");
  return <button type={type} className={classes} {...rest} />;
}

export function ResetButton({ onClick, disabled, label }: { onClick: () => void; disabled?: boolean; label: string }) {
  return (
    <button type="button" className="btn-reset" onClick={onClick} disabled={disabled} aria-label={label} title={label}>
      <Icon name="reset" size={14} />
    </button>
  );
}

export interface TextInputProps extends InputHTMLAttributes<HTMLInputElement> {
  compact?: boolean;
}

export function TextInput({ compact = false, className, ...rest }: TextInputProps) {
  const classes = ["text-input", compact ? "text-input-compact" : "", className].filter(Boolean).join(" ");
  return <input className={classes} {...rest} />;
}

export function WarningLine({ text }: { text: string }) {
  return (
    <p className="warning-line">
      <Icon name="warning" size={12} className="warning-icon" />
      <span>{text}</span>
    </p>
  );
}
