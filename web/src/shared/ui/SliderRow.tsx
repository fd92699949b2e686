import { ResetButton } from "./Button";
import { SettingRow, type SettingRowProps } from "./SettingRow";

export interface SliderRowProps extends Omit<SettingRowProps, "children" | "title"> {
  label: string;
  value: number;
  onChange: (value: number) => void;
  min: number;
  max: number;
  step?: number;
  format?: (value: number) => string;
  onReset: () => void;
  /** The reset button's accessible name. */
  resetLabel: string;
  resetting?: boolean;
}

/** The filled share of the track, 0 to 100. */
export function sliderFill(value: number, min: number, max: number): number {
  if (max <= min) {
    return 0;
  }
  return Math.min(100, Math.max(0, ((value - min) / (max - min)) * 100));
}

export function SliderRow({ label, value, onChange, min, max, step = 0.01, format = (v) => v.toFixed(2), onReset, resetLabel, resetting = false, disabled = false, ...row }: SliderRowProps) {
  return (
    <SettingRow title={label} disabled={disabled} {...row}>
      <div className="slider">
        <input
          type="range"
          aria-label={label}
          min={min}
          max={max}
          step={step}
          value={value}
          disabled={disabled}
          style={{ ["--fill" as string]: `${sliderFill(value, min, max)}%` }}
          onChange={(event) => onChange(Number.parseFloat(event.target.value))}
        />
        <span className="slider-value">{format(value)}</span>
        <ResetButton onClick={onReset} disabled={disabled || resetting} label={resetLabel} />
      </div>
    </SettingRow>
  );
}
