CREATE INDEX I_regingresos_feingreso ON regingresos (FeIngreso);
CREATE INDEX I_regingresos_anio ON regingresos (Anio);
CREATE INDEX I_regingresos_mes ON regingresos (Mes);
CREATE INDEX I_regingresos_dia ON regingresos (Dia);
CREATE INDEX I_regingresos_hmin ON regingresos (hmin);
DROP TRIGGER IF EXISTS regingresos_bu;
CREATE TRIGGER regingresos_bu BEFORE UPDATE ON regingresos FOR EACH ROW
begin
  if new.fecha is not null then
    set new.anio = year(new.fecha), new.mes = month(new.fecha), new.dia = day(new.fecha);
  end if;
end;
DROP TRIGGER IF EXISTS regingresos_bi;
CREATE TRIGGER regingresos_bi BEFORE INSERT ON regingresos FOR EACH ROW
begin
  if new.fecha is not null then
    set new.anio = year(new.fecha), new.mes = month(new.fecha), new.dia = day(new.fecha);
  end if;
end;
CREATE INDEX I_permisos_anio ON permisos (Anio);
CREATE INDEX I_permisos_mes ON permisos (Mes);
CREATE INDEX I_permisos_dia ON permisos (Dia);
CREATE INDEX I_deptos_departamento ON deptos (Departamento);
